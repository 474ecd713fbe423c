//! The toml_edit peer of the Codex config.toml edit: set `model`, replace
//! [model_providers.ferrolink], remove [model_providers.openai], render. Done
//! the careful way: the new `model` value takes over the old value's
//! decoration, the new table takes over the old table's decoration and place.
//!
//!   toml_edit_peer INPUT REPEATS [OUTPUT]
//!
//! Same timing and result line as bench/side_by_side/driver.h.

use std::time::Instant;
use toml_edit::{value, Document, Item, Table, Value};

fn edit(text: &str) -> Result<String, String> {
    let mut document: Document = text.parse().map_err(|e| format!("{e}"))?;

    let mut model = Value::from("bench-model-2");
    if let Some(old) = document.get("model").and_then(Item::as_value) {
        *model.decor_mut() = old.decor().clone();
    }
    document["model"] = Item::Value(model);

    let providers = document
        .get_mut("model_providers")
        .and_then(Item::as_table_mut)
        .ok_or("no [model_providers] table")?;
    let mut provider = Table::new();
    provider["name"] = value("ferrolink");
    provider["base_url"] = value("https://relay.invalid/v1");
    provider["wire_api"] = value("responses");
    provider["experimental_bearer_token"] = value("sk-bench-0123456789abcdef0123456789abcdef");
    provider["requires_openai_auth"] = value(false);
    provider["supports_websockets"] = value(false);
    if let Some(old) = providers.get("ferrolink").and_then(Item::as_table) {
        *provider.decor_mut() = old.decor().clone();
        if let Some(position) = old.position() {
            provider.set_position(position);
        }
    }
    providers.insert("ferrolink", Item::Table(provider));
    providers.remove("openai");
    Ok(document.to_string())
}

fn run() -> Result<(), String> {
    let arguments: Vec<String> = std::env::args().collect();
    if arguments.len() < 3 {
        return Err(format!("usage: {} INPUT REPEATS [OUTPUT]", arguments[0]));
    }
    let text = std::fs::read_to_string(&arguments[1]).map_err(|e| format!("{}: {e}", arguments[1]))?;
    let repeats: usize = arguments[2].parse().map_err(|_| "REPEATS is not a number")?;
    let budget: f64 = std::env::var("BENCH_MAX_SECONDS").ok().and_then(|s| s.parse().ok()).unwrap_or(20.0);

    let mut output = edit(&text)?;
    if let Some(path) = arguments.get(3) {
        std::fs::write(path, &output).map_err(|e| format!("{path}: {e}"))?;
    }
    let mut micros = Vec::new();
    let mut total = 0.0;
    for _ in 0..repeats {
        let start = Instant::now();
        output = edit(&text)?;
        micros.push(start.elapsed().as_secs_f64() * 1e6);
        total += micros.last().unwrap() / 1e6;
        if micros.len() >= 3 && total > budget {
            break;
        }
    }
    micros.sort_by(|a, b| a.partial_cmp(b).unwrap());
    let n = micros.len();
    let median = match n {
        0 => 0.0,
        _ if n % 2 == 1 => micros[n / 2],
        _ => (micros[n / 2 - 1] + micros[n / 2]) / 2.0,
    };
    println!(
        "engine=toml_edit-0.14 in_bytes={} iters={} median_us={:.1} min_us={:.1} out_bytes={}",
        text.len(),
        n,
        median,
        micros.first().copied().unwrap_or(0.0),
        output.len()
    );
    Ok(())
}

fn main() {
    if let Err(message) = run() {
        eprintln!("toml_edit_peer: {message}");
        std::process::exit(1);
    }
}
