// The URL Standard's answer from whatever URL parser the engine running the page has.

// URL Standard: the forbidden domain code points (the forbidden host code points, C0 controls, "%"
// and DELETE).
const FORBIDDEN_DOMAIN_CODE_POINT = /[\u0000-\u0020#%/:<>?@[\\\]^|\u007f]/;

/**
 * The engine's URL parser, held to the URL Standard's host rules: some engines keep a space or a
 * percent-encoded code point in a host (Chromium serialises "exa mple" as "exa%20mple") where the
 * Standard's host parser fails.
 */
export function parseUrl(text: string): URL | null {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  const host = typedHost(text);
  return host !== null && hasForbiddenDomainCodePoint(host) ? null : url;
}

/**
 * URL Standard, basic URL parser, for a special scheme without a base: the host text the
 * authority and host states see. Null when the text has no scheme.
 */
function typedHost(text: string): string | null {
  // Leading and trailing C0 controls and spaces are stripped, tabs and newlines removed anywhere.
  const input = text.replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '').replace(/[\t\n\r]/g, '');
  const scheme = /^[a-zA-Z][a-zA-Z0-9+.-]*:/.exec(input);
  if (!scheme) return null;
  // Special authority (ignore) slashes states: any run of "/" and "\" before the authority.
  const rest = input.slice(scheme[0].length).replace(/^[/\\]*/, '');
  // Authority state: it ends at "/", "\", "?" or "#"; the credentials end at its last "@".
  const authority = rest.slice(0, rest.search(/[/\\?#]|$/));
  const hostAndPort = authority.slice(authority.lastIndexOf('@') + 1);
  // Host state: a ":" outside brackets starts the port.
  let inBrackets = false;
  for (let i = 0; i < hostAndPort.length; i++) {
    const c = hostAndPort[i];
    if (c === '[') inBrackets = true;
    else if (c === ']') inBrackets = false;
    else if (c === ':' && !inBrackets) return hostAndPort.slice(0, i);
  }
  return hostAndPort;
}

/**
 * URL Standard, host parser, steps 4 to 8 for a domain: percent-decode, UTF-8 decode, domain to
 * ASCII, then fail on a forbidden domain code point. The mapping of UTS #46 is NFKC with case
 * folding for every code point that maps to ASCII, so NFKC and lower case stand in for it here;
 * the engine still does the rest of domain to ASCII. (Every code point NFKC and lower case turn
 * into a forbidden one is also refused by a conforming parser.) An IPv6 address is left to the
 * engine.
 */
function hasForbiddenDomainCodePoint(host: string): boolean {
  if (host.startsWith('[')) return false;
  const mapped = new TextDecoder('utf-8', { ignoreBOM: true }).decode(percentDecode(host)).normalize('NFKC').toLowerCase();
  return FORBIDDEN_DOMAIN_CODE_POINT.test(mapped);
}

/** URL Standard: percent-decode, on the UTF-8 bytes of the text. */
function percentDecode(text: string): Uint8Array {
  const bytes = new TextEncoder().encode(text);
  const out: number[] = [];
  const hex = (byte: number) => (byte >= 0x30 && byte <= 0x39) || (byte >= 0x41 && byte <= 0x46) || (byte >= 0x61 && byte <= 0x66);
  for (let i = 0; i < bytes.length; i++) {
    if (bytes[i] === 0x25 && i + 2 < bytes.length && hex(bytes[i + 1]) && hex(bytes[i + 2])) {
      out.push(parseInt(String.fromCharCode(bytes[i + 1], bytes[i + 2]), 16));
      i += 2;
    } else {
      out.push(bytes[i]);
    }
  }
  return Uint8Array.from(out);
}
