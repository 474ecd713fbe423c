/*
 * Holds the command line's usage texts and messages in English and Chinese and hands them out in
 * the user's language. A caller names a text by its `Text` id, which is the index into one
 * constant table; a compile-time check ties the table's order to the enum. The language comes from
 * the locale variables on first use and is then fixed for the process, so texts fetched through
 * `text` do not mix languages. One overload returns a text as it stands, the other fills its
 * numbered places with values.
 */
#include "cli/texts.h"

#include <array>
#include <cstdlib>

namespace ferrolink::cli {

namespace {

// One row of the table: a text in both languages. The views point at string literals, so a row
// owns nothing and can be a compile-time constant. A new text needs its enumerator in `Text` and
// its row at the same place in `entries`.
struct Entry {
    // Repeats the row's own index. Lookup does not read it; it is there for in_order to compare
    // with the position.
    Text id;
    // May contain places {0} to {9}, which the filling overload of `text` replaces. One number may
    // occur twice, as {0} does in UsageLine, where the command's name appears at the start and
    // again in the hint about --help.
    std::string_view english;
    // Uses the same place numbers as the English text, but in whatever order the sentence needs.
    // ModelsHeading starts with {0} in English and with {1} in Chinese, where {0}, the number of
    // models, comes last. The values are therefore passed in one order for both languages. Nothing
    // checks that the numbers agree, so compare the two texts by hand when editing.
    std::string_view chinese;
};

// The adjacent literals are joined without anything between them, so each line carries its own \n.
// Descriptions start at column 16, two spaces after "  --automation", the longest option. The
// closing sentence describes the rule in language_of, and the command list mirrors the usage texts
// below: a change to either belongs here too, and in the Chinese twin.
constexpr std::string_view usage_top_en =
    "Usage: ferrolink [--home DIR] [--dev] [--automation]\n"
    "       ferrolink [--home DIR] --bridge\n"
    "       ferrolink COMMAND [OPTIONS]   (see ferrolink COMMAND --help)\n"
    "       ferrolink --help | --version\n"
    "\n"
    "Connects the AI coding clients on this machine to an API relay station.\n"
    "Without --bridge or a command it opens the window.\n"
    "\n"
    "Commands, for a shell without a window:\n"
    "  status        the clients on this machine, their files, backups and warnings\n"
    "  models        the models a key can use at a station\n"
    "  diff          what an import would write, file by file, without writing\n"
    "  import        show the diff, ask, then import\n"
    "  restore       put back the files of a restore point\n"
    "  keys          the API keys kept in the system keyring: list, forget\n"
    "  switch        move clients to another station in one step\n"
    "A command's options may also come before it: ferrolink --home DIR status.\n"
    "\n"
    "  --home DIR    use DIR as the home directory (test mode: the real client files\n"
    "                and the environment are left alone, and the page's own storage\n"
    "                lasts only until the window closes)\n"
    "  --dev         load the page from the development server at\n"
    "                http://127.0.0.1:1420 instead of the files built into the\n"
    "                program\n"
    "  --automation  let a WebDriver session (WebKitWebDriver) drive the window\n"
    "  --bridge      serve the application's commands on standard input and output,\n"
    "                one JSON request per line: {\"id\":1,\"cmd\":\"app_status\",\"args\":{}}\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "The command line speaks Chinese when LC_ALL, LC_MESSAGES or LANG starts with zh.\n";

// Chinese characters and the full-width colon take two columns each. The opening word with its
// colon therefore fills 6 columns, and the following usage lines are indented by 6 spaces, where
// the English "Usage: " needs 7. Command and option names stay as they are typed; only the words
// that stand for something else, such as COMMAND, are translated.
constexpr std::string_view usage_top_zh =
    "用法：ferrolink [--home DIR] [--dev] [--automation]\n"
    "      ferrolink [--home DIR] --bridge\n"
    "      ferrolink 命令 [选项]   （参见 ferrolink 命令 --help）\n"
    "      ferrolink --help | --version\n"
    "\n"
    "把本机的 AI 编程客户端连接到 API 中转站。\n"
    "不带 --bridge 或命令时打开窗口。\n"
    "\n"
    "命令（无需窗口，可在 shell 中使用）：\n"
    "  status        本机的客户端、配置文件、备份和警告\n"
    "  models        密钥在中转站可用的模型\n"
    "  diff          逐个文件显示导入将写入的内容，不写入\n"
    "  import        显示差异，确认后导入\n"
    "  restore       把文件恢复到某个恢复点\n"
    "  keys          系统钥匙串中保存的 API 密钥：list、forget\n"
    "  switch        一步把客户端切换到另一个中转站\n"
    "命令的选项也可以写在命令之前：ferrolink --home DIR status。\n"
    "\n"
    "  --home DIR    以 DIR 作为主目录（测试模式：不触碰真实的客户端文件和环境，\n"
    "                页面自己的存储在窗口关闭后即清空）\n"
    "  --dev         从 http://127.0.0.1:1420 的开发服务器加载页面，\n"
    "                而不是程序内置的文件\n"
    "  --automation  允许 WebDriver 会话（WebKitWebDriver）操控窗口\n"
    "  --bridge      在标准输入输出上提供应用的命令，每行一个 JSON 请求：\n"
    "                {\"id\":1,\"cmd\":\"app_status\",\"args\":{}}\n"
    "  --help        显示本说明\n"
    "  --version     显示版本\n"
    "\n"
    "LC_ALL、LC_MESSAGES 或 LANG 以 zh 开头时，命令行使用中文。\n";

// The "five clients" are those that the UnknownClient message lists by name. A further client
// would change this number, the --client rows of the models and diff usage, and that message, each
// in both languages.
constexpr std::string_view usage_status_en =
    "Usage: ferrolink status [--home DIR] [--wide] [--json]\n"
    "\n"
    "Shows the five clients: installed and version, configuration file, backup,\n"
    "interrupted import, warnings and what blocks an import.\n"
    "\n"
    "  --home DIR   use DIR as the home directory (test mode)\n"
    "  --wide       show long paths and versions whole instead of cut to the terminal\n"
    "  --json       print the same data as one JSON document\n";

// The sentence breaks at another place than in English because its characters are twice as wide.
// The option rows still line up at column 15, as everything left of the descriptions is ASCII and
// the same in both languages.
constexpr std::string_view usage_status_zh =
    "用法：ferrolink status [--home DIR] [--wide] [--json]\n"
    "\n"
    "显示五个客户端：是否安装及版本、配置文件、备份、中断的导入、警告，\n"
    "以及阻止导入的原因。\n"
    "\n"
    "  --home DIR   以 DIR 作为主目录（测试模式）\n"
    "  --wide       完整显示较长的路径和版本，不按终端宽度截断\n"
    "  --json       以一个 JSON 文档输出同样的数据\n";

// The bar between --key-stdin and --saved-key marks them as alternatives, which the SavedKeyAlone
// message spells out. The last paragraph gives the same reason as the KeyRefused message for not
// taking a key as an argument, so the two should be reworded together.
constexpr std::string_view usage_models_en =
    "Usage: ferrolink models --client CLIENT --station URL\n"
    "                        [--key-stdin | --saved-key] [--home DIR] [--wide]\n"
    "                        [--json]\n"
    "\n"
    "Lists the models the key can use at the station, marks those the client cannot\n"
    "take, and for Claude clients shows the station's verdicts on each model's\n"
    "routes.\n"
    "\n"
    "  --client CLIENT  codex, codex-desktop, claude, claude-desktop or claude-vscode\n"
    "  --station URL    the station's address\n"
    "  --key-stdin      read the API key from standard input\n"
    "  --saved-key      use the key kept in the system keyring for the station\n"
    "  --home DIR       use DIR as the home directory (test mode)\n"
    "  --wide           show long ids and names whole instead of cut to the terminal\n"
    "  --json           print the same data as one JSON document\n"
    "\n"
    "The API key comes from the environment variable FERROLINK_API_KEY, from standard\n"
    "input with --key-stdin, or is asked for without echo on a terminal. It is never\n"
    "taken as an argument, where other users could read it in the process list.\n";

// The wrapped usage lines are indented by 23 spaces, one less than in English: the opening word
// takes 6 columns and "ferrolink models " another 17, which puts the brackets right under
// --client.
constexpr std::string_view usage_models_zh =
    "用法：ferrolink models --client CLIENT --station URL\n"
    "                       [--key-stdin | --saved-key] [--home DIR] [--wide]\n"
    "                       [--json]\n"
    "\n"
    "列出密钥在中转站可用的模型，标出该客户端不能导入的模型；对 Claude 客户端，\n"
    "还显示中转站对每个模型线路的判定。\n"
    "\n"
    "  --client CLIENT  codex、codex-desktop、claude、claude-desktop 或 claude-vscode\n"
    "  --station URL    中转站地址\n"
    "  --key-stdin      从标准输入读取 API 密钥\n"
    "  --saved-key      使用系统钥匙串中为该中转站保存的密钥\n"
    "  --home DIR       以 DIR 作为主目录（测试模式）\n"
    "  --wide           完整显示较长的模型 ID 和名称，不按终端宽度截断\n"
    "  --json           以一个 JSON 文档输出同样的数据\n"
    "\n"
    "API 密钥取自环境变量 FERROLINK_API_KEY，或用 --key-stdin 从标准输入读取，\n"
    "或在终端上不回显地询问。密钥从不作为参数传入，以免其他用户在进程列表中看到。\n";

// Also serves as the reference for import, whose usage only points here for the options they
// share. An option added here is thereby announced for import as well. The --role example is the
// one the RoleForm message gives. The values listed for each MODE are words the user types, so
// they must match what the option parser accepts.
constexpr std::string_view usage_diff_en =
    "Usage: ferrolink diff --client CLIENT --station URL [--model ID...] [OPTIONS]\n"
    "\n"
    "Shows, for every file an import would write, a unified diff of its current\n"
    "contents against exactly what the import would write, then the setup preview.\n"
    "Nothing is written. The API key is masked in the diff.\n"
    "\n"
    "  --client CLIENT      codex, codex-desktop, claude, claude-desktop or\n"
    "                       claude-vscode\n"
    "  --station URL        the station's address\n"
    "  --model ID...        the models to configure (one or more; the option may\n"
    "                       repeat); left out, the models, default and options of\n"
    "                       the last import of this client at this station\n"
    "  --default ID         the default model (the first --model when left out)\n"
    "  --tool-search MODE   Claude Code's on-demand tool loading: auto, disabled,\n"
    "                       enabled\n"
    "  --web-search MODE    Codex's web search: preserve, disabled, cached, live\n"
    "  --artifacts MODE     Claude Code's Artifact tool: preserve, disabled, enabled\n"
    "  --role ROLE=ID...    the model of a Claude Code role: haiku, sonnet, opus,\n"
    "                       fable, subagent (e.g. --role haiku=claude-haiku-4-5)\n"
    "  --key-stdin          read the API key from standard input\n"
    "  --saved-key          use the key kept in the system keyring for the station\n"
    "  --home DIR           use DIR as the home directory (test mode)\n"
    "  --json               print the same data as one JSON document\n"
    "\n"
    "The API key comes from FERROLINK_API_KEY, from standard input with --key-stdin,\n"
    "or is asked for without echo on a terminal; never from an argument.\n";

// The mode values, role names and example model stay in ASCII, as they are typed exactly so in
// either language. The --model row carries a rule as well as a description: left out, the choices
// of the last import at that station apply. Keep that half in step with the English text.
constexpr std::string_view usage_diff_zh =
    "用法：ferrolink diff --client CLIENT --station URL [--model ID...] [选项]\n"
    "\n"
    "对导入将写入的每个文件，显示其当前内容与导入将写入内容之间的统一格式差异，\n"
    "然后显示导入预览。不写入任何内容。差异中的 API 密钥会被遮盖。\n"
    "\n"
    "  --client CLIENT      codex、codex-desktop、claude、claude-desktop 或\n"
    "                       claude-vscode\n"
    "  --station URL        中转站地址\n"
    "  --model ID...        要配置的模型（一个或多个，选项可重复）；省略时使用上次\n"
    "                       在此中转站为该客户端导入的模型、默认模型和选项\n"
    "  --default ID         默认模型（省略时为第一个 --model）\n"
    "  --tool-search MODE   Claude Code 工具按需加载：auto、disabled、enabled\n"
    "  --web-search MODE    Codex 联网搜索：preserve、disabled、cached、live\n"
    "  --artifacts MODE     Claude Code 的 Artifact 工具：preserve、disabled、enabled\n"
    "  --role ROLE=ID...    Claude Code 各用途的模型：haiku、sonnet、opus、fable、\n"
    "                       subagent（例如 --role haiku=claude-haiku-4-5）\n"
    "  --key-stdin          从标准输入读取 API 密钥\n"
    "  --saved-key          使用系统钥匙串中为该中转站保存的密钥\n"
    "  --home DIR           以 DIR 作为主目录（测试模式）\n"
    "  --json               以一个 JSON 文档输出同样的数据\n"
    "\n"
    "API 密钥取自 FERROLINK_API_KEY，或用 --key-stdin 从标准输入读取，\n"
    "或在终端上不回显地询问；从不取自参数。\n";

// Descriptions start at column 15. "  --remember-key" is already 16 wide, so its text begins two
// spaces later and its wrapped lines return to column 15. The --yes row explains the CannotAsk
// message: a question needs a terminal on standard input, and piping the key in uses that input
// up. The pager named here is the one `page` starts.
constexpr std::string_view usage_import_en =
    "Usage: ferrolink import --client CLIENT --station URL [--model ID...] [OPTIONS]\n"
    "                        [--yes] [--no-pager] [--remember-key]\n"
    "\n"
    "Shows what `ferrolink diff` shows, asks for confirmation, then imports: the\n"
    "client's files are backed up and written, and the next steps are printed.\n"
    "When the files already hold this setup it says so and asks nothing.\n"
    "Takes the options of `ferrolink diff`, and:\n"
    "\n"
    "  --yes, -y    import without asking; needed when standard input is not a\n"
    "               terminal or carries the key (--key-stdin)\n"
    "  --no-pager   on a terminal, print a diff longer than the screen directly\n"
    "               instead of through $PAGER (else less -R)\n"
    "  --remember-key  keep the key in the system keyring for the station once the\n"
    "               station accepts it, for --saved-key and the window next time\n";

// Leaves the shared options to the Chinese diff usage, as the English text does to its own twin,
// so the two languages need the same set of rows here: --yes, --no-pager and --remember-key.
constexpr std::string_view usage_import_zh =
    "用法：ferrolink import --client CLIENT --station URL [--model ID...] [选项]\n"
    "                       [--yes] [--no-pager] [--remember-key]\n"
    "\n"
    "显示与 `ferrolink diff` 相同的内容，确认后导入：先备份客户端的文件再写入，\n"
    "并显示后续步骤。文件已是这套配置时直接说明，不再询问。\n"
    "接受 `ferrolink diff` 的选项，以及：\n"
    "\n"
    "  --yes, -y    不询问直接导入；标准输入不是终端或用于传入密钥\n"
    "               （--key-stdin）时必须使用\n"
    "  --no-pager   在终端上，超过一屏的差异直接输出，不经过 $PAGER（或 less -R）\n"
    "  --remember-key  中转站接受密钥后，把它保存到系统钥匙串中，\n"
    "               供 --saved-key 和窗口下次使用\n";

// Spells its options out rather than pointing to diff, since it works on a restore point and takes
// neither a station nor models. "--overwrite-modified" is 20 characters long and sets the
// description column to 24. Several messages lean on this wording: SeveralPoints for a missing
// --client, ModifiedSince for changed files, and UndoesLater for the later imports undone along
// with the chosen one.
constexpr std::string_view usage_restore_en =
    "Usage: ferrolink restore [--client CLIENT] [--overwrite-modified] [--yes]\n"
    "                         [--no-pager] [--home DIR] [--wide] [--json]\n"
    "\n"
    "Lists the restore points and puts back the files of one, after saving what the\n"
    "files hold now. Without --client, the only restore point there is. A restore\n"
    "point goes back to the files as they were before the first import it holds,\n"
    "undoing the later imports of the same client with it.\n"
    "\n"
    "  --client CLIENT       the client whose files to restore\n"
    "  --overwrite-modified  also put back files changed since the import\n"
    "  --yes, -y             restore without asking; needed when standard input is\n"
    "                        not a terminal\n"
    "  --no-pager            on a terminal, print a diff longer than the screen\n"
    "                        directly instead of through $PAGER (or less -R)\n"
    "  --home DIR            use DIR as the home directory (test mode)\n"
    "  --wide                show long paths whole instead of cut to the terminal\n"
    "  --json                print the same data as one JSON document\n";

// Keeps the order of the promise: the current contents are saved first, then the old files are put
// back. SafetySaved later tells the user where that copy is, so the sentence should not be
// shortened to the second half.
constexpr std::string_view usage_restore_zh =
    "用法：ferrolink restore [--client CLIENT] [--overwrite-modified] [--yes]\n"
    "                        [--no-pager] [--home DIR] [--wide] [--json]\n"
    "\n"
    "列出恢复点，先保存文件当前的内容，再把某个恢复点的文件放回原处。\n"
    "不带 --client 时，恢复唯一存在的恢复点。恢复点回到它记录的第一次导入之前的\n"
    "文件，此后对同一客户端的导入也一并撤回。\n"
    "\n"
    "  --client CLIENT       要恢复文件的客户端\n"
    "  --overwrite-modified  导入后被修改过的文件也恢复\n"
    "  --yes, -y             不询问直接恢复；标准输入不是终端时必须使用\n"
    "  --no-pager            在终端上，超过一屏的差异直接输出，不经过 $PAGER\n"
    "                        （或 less -R）\n"
    "  --home DIR            以 DIR 作为主目录（测试模式）\n"
    "  --wide                完整显示较长的路径，不按终端宽度截断\n"
    "  --json                以一个 JSON 文档输出同样的数据\n";

// The two usage lines differ on purpose: --station belongs to forget alone, which the
// StationOnlyToForget message enforces in words, and --wide is listed for list alone, the action
// that prints a table of addresses. The --home row says more than elsewhere because test mode also
// narrows which keys are seen.
constexpr std::string_view usage_keys_en =
    "Usage: ferrolink keys list [--home DIR] [--wide] [--json]\n"
    "       ferrolink keys forget --station URL [--home DIR] [--json]\n"
    "\n"
    "The API keys kept in the system keyring (GNOME Keyring, KWallet), one per\n"
    "station. list shows each station with its key masked; forget removes the\n"
    "station's key. A key is kept only when asked: import --remember-key, or the\n"
    "window's checkbox.\n"
    "\n"
    "  --station URL  the station whose key to forget\n"
    "  --home DIR     use DIR as the home directory (test mode: only the keys kept\n"
    "                 in test mode for DIR)\n"
    "  --wide         show long addresses whole instead of cut to the terminal\n"
    "  --json         print the same data as one JSON document\n";

// "list" and "forget" are left untranslated because they are arguments to type, just as in the
// Chinese KeysAction message.
constexpr std::string_view usage_keys_zh =
    "用法：ferrolink keys list [--home DIR] [--wide] [--json]\n"
    "      ferrolink keys forget --station URL [--home DIR] [--json]\n"
    "\n"
    "系统钥匙串（GNOME Keyring、KWallet）中保存的 API 密钥，每个中转站一个。\n"
    "list 列出各中转站及遮盖后的密钥；forget 删除该中转站的密钥。\n"
    "只有在要求时才保存密钥：import --remember-key，或窗口中的勾选框。\n"
    "\n"
    "  --station URL  要删除其密钥的中转站\n"
    "  --home DIR     以 DIR 作为主目录（测试模式：只涉及为 DIR 保存的密钥）\n"
    "  --wide         完整显示较长的地址，不按终端宽度截断\n"
    "  --json         以一个 JSON 文档输出同样的数据\n";

// The order in the brackets matters: models chosen at this station last time come first, the
// current ones that the station offers only after that. The messages CarriedRemembered,
// CarriedCurrent and Dropped report which case applied, and NoModelLeft and NoModelKnown give the
// reason for a skipped client. The dots after [--client CLIENT] mean the whole option repeats,
// unlike --model ID..., where one option takes several values.
constexpr std::string_view usage_switch_en =
    "Usage: ferrolink switch --station URL [--client CLIENT]... [--yes] [--json]\n"
    "                        [--key-stdin | --saved-key] [--no-pager] [--home DIR]\n"
    "\n"
    "Moves clients to the station in one step: the models are fetched once for the\n"
    "Codex clients and once for the Claude clients, every client keeps its models\n"
    "(those chosen at this station last time, else those it uses now that this\n"
    "station offers; the others are named), every diff is shown, one question is\n"
    "asked, and each client is imported with its own backup. A client left with no\n"
    "model is skipped with the reason. When nothing would change it says so and asks\n"
    "nothing.\n"
    "\n"
    "  --station URL    the station to switch to\n"
    "  --client CLIENT  a client to switch (the option may repeat); without it,\n"
    "                   every client that ferrolink connected to another station\n"
    "  --yes, -y        switch without asking; needed when standard input is not a\n"
    "                   terminal or carries the key (--key-stdin)\n"
    "  --key-stdin      read the API key from standard input\n"
    "  --saved-key      use the key kept in the system keyring for the station\n"
    "  --no-pager       print long diffs directly instead of through $PAGER\n"
    "  --home DIR       use DIR as the home directory (test mode)\n"
    "  --json           print the same data as one JSON document\n";

// Follows the English text case by case, including what happens without --client: the clients that
// ferrolink connected to some other station are taken. Wrapped descriptions return to column 19,
// the width of "  --client CLIENT" plus two spaces, in both languages.
constexpr std::string_view usage_switch_zh =
    "用法：ferrolink switch --station URL [--client CLIENT]... [--yes] [--json]\n"
    "                       [--key-stdin | --saved-key] [--no-pager] [--home DIR]\n"
    "\n"
    "一步把客户端切换到该中转站：Codex 客户端和 Claude 客户端各获取一次模型，\n"
    "每个客户端沿用它的模型（上次在此中转站选择的模型，否则是它当前使用且此中转站\n"
    "提供的模型，其余的会列出），显示所有差异，只询问一次，然后逐个导入，各自备份。\n"
    "没有可用模型的客户端会跳过并说明原因。没有任何改动时直接说明，不再询问。\n"
    "\n"
    "  --station URL    要切换到的中转站\n"
    "  --client CLIENT  要切换的客户端（选项可重复）；省略时为 ferrolink 连接到\n"
    "                   其他中转站的所有客户端\n"
    "  --yes, -y        不询问直接切换；标准输入不是终端或用于传入密钥\n"
    "                   （--key-stdin）时必须使用\n"
    "  --key-stdin      从标准输入读取 API 密钥\n"
    "  --saved-key      使用系统钥匙串中为该中转站保存的密钥\n"
    "  --no-pager       超过一屏的差异直接输出，不经过 $PAGER\n"
    "  --home DIR       以 DIR 作为主目录（测试模式）\n"
    "  --json           以一个 JSON 文档输出同样的数据\n";

// In the order of `Text`, which the check below holds it to.
constexpr std::array<Entry, static_cast<std::size_t>(Text::Count)> entries = {{
    {Text::UsageTop, usage_top_en, usage_top_zh},
    {Text::UsageStatus, usage_status_en, usage_status_zh},
    {Text::UsageModels, usage_models_en, usage_models_zh},
    {Text::UsageDiff, usage_diff_en, usage_diff_zh},
    {Text::UsageImport, usage_import_en, usage_import_zh},
    {Text::UsageRestore, usage_restore_en, usage_restore_zh},
    {Text::UsageKeys, usage_keys_en, usage_keys_zh},
    {Text::UsageSwitch, usage_switch_en, usage_switch_zh},

    {Text::UsageLine, "ferrolink {0}: {1} (see ferrolink {0} --help)",
     "ferrolink {0}：{1}（参见 ferrolink {0} --help）"},
    {Text::UsageLineTop, "ferrolink: {0} (see ferrolink --help)",
     "ferrolink：{0}（参见 ferrolink --help）"},
    {Text::CommandExpected, "unexpected argument in position {0}; the commands are {1}",
     "第 {0} 个参数不是命令；命令有 {1}"},
    {Text::UnknownCommandSuggested, "unknown command '{0}' (did you mean '{1}'?)",
     "未知命令 '{0}'（是否想输入 '{1}'？）"},
    {Text::WindowOption, "{0} is an option of the window, not of a command",
     "{0} 是窗口的选项，不能用于命令"},
    {Text::BridgeTakesNoWindowOption, "--dev and --automation concern the window, not --bridge",
     "--dev 和 --automation 是窗口的选项，不能与 --bridge 一起使用"},
    {Text::NeedsCommand, "{0} needs one of the commands {1}",
     "{0} 需要与以下命令之一一起使用：{1}"},
    {Text::ListSeparator, ", ", "、"},
    {Text::UnexpectedArgument, "unexpected argument in position {0}", "第 {0} 个参数多余"},
    {Text::UnknownOption, "unknown option {0}", "未知选项 {0}"},
    {Text::UnknownOptionAt, "unknown option in position {0}", "第 {0} 个参数是未知选项"},
    {Text::DidYouMean, " (did you mean {0}?)", "（是否想输入 {0}？）"},
    {Text::KeyRefused,
     "{0} is refused: a key on the command line can be read by other users in the process list "
     "and stays in the shell history; set FERROLINK_API_KEY or pipe it with --key-stdin",
     "拒绝 {0}：写在命令行上的密钥会被其他用户在进程列表中看到，并留在 shell 历史中；"
     "请设置 FERROLINK_API_KEY，或用 --key-stdin 从管道传入"},
    {Text::NotForCommand, "{0} does not apply to this command", "{0} 不适用于此命令"},
    {Text::TakesNoValue, "{0} takes no value", "{0} 不接受值"},
    {Text::EmptyValue, "{0} has an empty value", "{0} 的值为空"},
    {Text::NeedsValue, "{0} needs a value", "{0} 需要一个值"},
    {Text::MissingClient, "missing --client CLIENT", "缺少 --client CLIENT"},
    {Text::MissingStation, "missing --station URL", "缺少 --station URL"},
    {Text::MissingModel,
     "--default, --role, --tool-search, --web-search and --artifacts need --model ID",
     "--default、--role、--tool-search、--web-search 和 --artifacts 需要同时给出 --model ID"},
    {Text::UnknownClient,
     "unknown client{0}; use one of codex, codex-desktop, claude, claude-desktop, claude-vscode",
     "未知客户端{0}；可用 codex、codex-desktop、claude、claude-desktop、claude-vscode"},
    {Text::UnknownValue, "unknown value for {0}{1}; use one of {2}", "{0} 的值无效{1}；可用 {2}"},
    {Text::RoleForm, "--role takes ROLE=MODEL, e.g. --role haiku=claude-haiku-4-5",
     "--role 的格式是 ROLE=MODEL，例如 --role haiku=claude-haiku-4-5"},
    {Text::CannotAsk,
     "standard input is not a terminal to ask on; add --yes to go ahead without asking",
     "标准输入不是终端，无法询问；加上 --yes 可不经确认直接进行"},
    {Text::SeveralPoints, "several clients have restore points; choose one with --client",
     "多个客户端有恢复点；请用 --client 选择一个"},
    {Text::NoKey,
     "no API key: set FERROLINK_API_KEY, pipe it with --key-stdin, or run on a terminal to be "
     "asked",
     "没有 API 密钥：请设置 FERROLINK_API_KEY，或用 --key-stdin "
     "从管道传入，或在终端上运行以便输入"},
    {Text::NoKeyEntered, "no API key was entered", "没有输入 API 密钥"},
    {Text::SavedKeyAlone,
     "--saved-key uses the kept key; it goes with neither --key-stdin nor --remember-key",
     "--saved-key 使用已保存的密钥，不能与 --key-stdin 或 --remember-key 同用"},
    {Text::KeysAction, "missing or unknown action: use list or forget",
     "缺少操作或操作未知：请使用 list 或 forget"},
    {Text::StationOnlyToForget, "--station applies to keys forget only",
     "--station 只用于 keys forget"},

    {Text::KeyPrompt, "API key (not shown): ", "API 密钥（输入不显示）："},
    {Text::ConfirmWrite, "Write these changes?", "写入这些更改？"},
    {Text::ConfirmRestore, "Restore the files of {0}?", "恢复 {0} 的文件？"},
    {Text::Fetching, "Fetching the models from the station", "正在从中转站获取模型"},
    {Text::NothingWritten, "Nothing was written.", "没有写入任何内容。"},
    {Text::NothingRestored, "Nothing was restored.", "没有恢复任何文件。"},
    {Text::NoPointFor, "no restore point for {0}", "{0} 没有恢复点"},
    {Text::NoPoints, "no client has a restore point", "没有任何客户端有恢复点"},

    {Text::HeadClient, "CLIENT", "客户端"},
    {Text::HeadInstalled, "INSTALLED", "已安装"},
    {Text::HeadVersion, "VERSION", "版本"},
    {Text::HeadBackup, "BACKUP", "备份"},
    {Text::HeadPending, "PENDING", "导入中断"},
    {Text::HeadConfig, "CONFIG", "配置文件"},
    {Text::HeadId, "ID", "ID"},
    {Text::HeadName, "NAME", "名称"},
    {Text::HeadMessages, "MESSAGES", "对话协议"},
    {Text::HeadToolSearch, "TOOL SEARCH", "工具按需加载"},
    {Text::HeadNote, "NOTE", "备注"},
    {Text::HeadRestorePoint, "RESTORE POINT", "恢复点"},
    {Text::HeadImportedAt, "IMPORTED AT", "导入时间"},
    {Text::HeadFiles, "FILES", "文件数"},
    {Text::HeadStation, "STATION", "中转站"},
    {Text::HeadModel, "MODEL", "模型"},
    {Text::HeadByFerrolink, "SET BY FERROLINK", "由 ferrolink 设置"},
    {Text::HeadKey, "KEY", "密钥"},
    {Text::Yes, "yes", "是"},
    {Text::No, "no", "否"},
    {Text::ConfigThere, "there", "已有"},
    {Text::NotThereYet, "not there yet", "尚不存在"},
    {Text::CannotBeRead, "cannot be read", "无法读取"},
    {Text::ConfigFiles, "Configuration files:", "配置文件："},
    {Text::TestMode, "Test mode: the files below the given home directory.",
     "测试模式：只涉及所给主目录下的文件。"},
    {Text::StillConnected,
     "Still connected to a station by ferrolink (removing ferrolink does not undo it; restore "
     "first):",
     "以下客户端由 ferrolink 连接到中转站；卸载 ferrolink 不会改回，请先恢复："},
    {Text::ClientWarning, "{0}: warning: {1}", "{0}：警告：{1}"},
    {Text::ClientBlocked, "{0}: blocked: {1}", "{0}：无法导入：{1}"},
    {Text::ClientNote, "{0}: {1}", "{0}：{1}"},
    {Text::Interrupted, "{0}: an import was interrupted; run: ferrolink restore --client {1}",
     "{0}：上次导入被中断；请运行：ferrolink restore --client {1}"},
    {Text::ModelsHeading, "{0} models at {1} for {2}:", "{1} 上可用于 {2} 的模型共 {0} 个："},
    {Text::Supported, "supported", "支持"},
    {Text::Unsupported, "unsupported", "不支持"},
    {Text::Unknown, "unknown", "未知"},
    {Text::WouldBeRefused, "refused by the import", "导入会拒绝"},
    {Text::RefusedBecause, "Why the import would refuse them:", "导入会拒绝这些模型的原因："},
    {Text::StationSays, "What the station says about its routes:", "中转站对线路的说明："},
    {Text::StationReason, "{0}, {1}: {2}", "{0}，{1}：{2}"},
    {Text::AbilityMessages, "messages", "对话协议"},
    {Text::AbilityToolSearch, "tool search", "工具按需加载"},
    {Text::Summary, "Summary: {0}", "摘要：{0}"},
    {Text::Details, "Details:", "详情："},
    {Text::Warnings, "Warnings:", "警告："},
    {Text::Blocked, "Blocked: {0}", "无法导入：{0}"},
    {Text::Unchanged, "{0}: unchanged", "{0}：无变化"},
    {Text::ChangesUnshown, "The changes cannot be shown: {0}", "无法列出改动：{0}"},
    {Text::FileUnshown, "{0}: {1}", "{0}：{1}"},
    {Text::ImportedInto, "Imported into {0}: {1}", "已导入 {0}：{1}"},
    {Text::UpToDate, "{0} (already up to date, nothing written)", "{0}（已是最新，没有写入）"},
    {Text::Station, "Station: {0}", "中转站：{0}"},
    {Text::DefaultModel, "Default model: {0}", "默认模型：{0}"},
    {Text::Models, "Models: {0}", "模型：{0}"},
    {Text::NextSteps, "Next steps:", "后续步骤："},
    {Text::PointNone, "none", "无"},
    {Text::PointInterrupted, "interrupted import", "导入中断"},
    {Text::PointAvailable, "available", "可用"},
    {Text::DidNotExist, "(did not exist before; will be deleted)", "（导入前不存在，将被删除）"},
    {Text::ModifiedSince, "(modified since the import; only --overwrite-modified restores it)",
     "（导入后被修改过；只有 --overwrite-modified 会恢复它）"},
    {Text::Restored, "Restored {0} file(s) of {1}.", "已恢复 {1} 的 {0} 个文件。"},
    {Text::SafetySaved, "What the files held before the restore was saved in {0}",
     "恢复前文件的内容已保存在 {0}"},
    {Text::NoKeysKept, "No key is kept in the system keyring.", "系统钥匙串中没有保存任何密钥。"},
    {Text::KeyForgotten, "Forgot the key kept for {0}.", "已删除为 {0} 保存的密钥。"},
    {Text::NoKeyKeptFor, "No key was kept for {0}.", "没有为 {0} 保存密钥。"},
    {Text::KeyKept, "The key is kept in the system keyring for this station.",
     "密钥已保存在系统钥匙串中，供此中转站使用。"},
    {Text::KeyNotKept, "The key was not kept: {0}", "密钥未保存：{0}"},
    {Text::KeyStaysKept, "The key stays in the system keyring; to forget it, run: {0}",
     "密钥仍保存在系统钥匙串中；如需删除，请运行：{0}"},

    {Text::RunCommand, "run: {0}", "请运行：{0}"},
    {Text::RoleNotSelected, "--role {0}={1}: {1} is not among the --model values",
     "--role {0}={1}：{1} 不在 --model 给出的模型中"},
    {Text::DefaultNotSelected, "--default {0} is not among the --model values",
     "--default {0} 不在 --model 给出的模型中"},
    {Text::NotOffered, "not offered by the station: {0}", "中转站未提供：{0}"},
    {Text::GivenTwice, "given more than once: {0}", "重复给出：{0}"},
    {Text::NotImportable, "{0} cannot take: {1}", "{0} 不能导入：{1}"},
    {Text::UseOption, "on the command line: {0}", "命令行中：{0}"},
    {Text::LeaveOutModel, "on the command line: leave it out of --model",
     "命令行中：不要在 --model 中给出它"},
    {Text::RunAgain, "run the command again: it fetches the models anew",
     "请重新运行命令：它会重新获取模型"},
    {Text::UsingRemembered, "using the models you chose at this station last time: {0}",
     "使用上次在此中转站选择的模型：{0}"},
    {Text::NothingRemembered,
     "no models were chosen for {0} at this station yet; give them with --model ID",
     "尚未在此中转站为 {0} 选择过模型；请用 --model ID 给出"},
    {Text::AlreadyInPlace, "Nothing to change: the files already hold this setup.",
     "无需改动：文件已是这套配置。"},
    {Text::NothingToSwitch,
     "No client is connected through ferrolink to another station; name one with --client.",
     "没有通过 ferrolink 连接到其他中转站的客户端；可用 --client 指定。"},
    {Text::SwitchFrom, "{0}: from {1} to {2}", "{0}：从 {1} 切换到 {2}"},
    {Text::CarriedRemembered, "models chosen at this station last time: {0}",
     "上次在此中转站选择的模型：{0}"},
    {Text::CarriedCurrent, "models carried over from its current ones: {0}", "沿用当前的模型：{0}"},
    {Text::Dropped, "not offered by this station, dropped: {0}", "此中转站未提供，已去掉：{0}"},
    {Text::SkippedBecause, "{0}: skipped: {1}", "{0}：已跳过：{1}"},
    {Text::NoModelLeft, "none of its models is offered by this station",
     "它的模型此中转站都不提供"},
    {Text::NoModelKnown, "it has no models to carry over; import it with --model",
     "没有可沿用的模型；请用 import --model 导入"},
    {Text::ConfirmSwitch, "Switch {0} to this station?", "把 {0} 切换到此中转站？"},
    {Text::NothingSwitched, "Nothing was switched.", "没有切换任何客户端。"},
    {Text::DefaultIs, "{0} (default {1})", "{0}（默认 {1}）"},
    {Text::UndoesLater,
     "Restoring {0} returns its files to how they were before the import of {1}, undoing the later "
     "imports up to {2} with it.",
     "恢复 {0} 会回到 {1} 那次导入之前的文件，直到 {2} 的后续导入也一并撤回。"},
    {Text::UndoesOne, "Restoring {0} returns its files to how they were before the import of {1}.",
     "恢复 {0} 会回到 {1} 那次导入之前的文件。"},
}};

// Tells whether each row sits at the index its id stands for. Being constexpr, it can run inside
// the static_assert below, so a misplaced row stops the build instead of showing a wrong message.
constexpr bool in_order() {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Catches a missing row as well as a swapped one. The array has Text::Count elements, and
        // rows left out at the end are filled with id 0, which matches only index 0. A row
        // forgotten in the middle shifts its successors, so the first of them fails. A surplus row
        // does not compile at all.
        if (static_cast<std::size_t>(entries[i].id) != i) return false;
    }
    return true;
}
// This is what lets text_in index the table without searching or comparing ids. It looks at ids
// only: whether both strings are filled in and mean the same is left to whoever edits them.
static_assert(in_order(), "the entries follow the order of Text");

// Has the signature language_of expects, so it can be passed there as the lookup. The view points
// into the environment's own memory and holds only until that variable is changed; language_of
// looks at it at once and keeps nothing.
std::string_view environment_variable(const char* name) {
    const char* value = std::getenv(name);
    // A string_view must not be built from a null pointer, so an unset variable becomes an empty
    // view. Unset and set to nothing thus look the same to the caller.
    return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

// Takes the lookup as a function pointer, so the rule can be applied to other values than those of
// the real environment. It keeps no state: the same values give the same language on each call.
Language language_of(std::string_view (*variable)(const char* name)) {
    // The order in which POSIX looks up the language of messages: LC_ALL overrides LC_MESSAGES,
    // which overrides LANG.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string_view value = variable(name);
        // The first variable that is not empty decides, even when it does not ask for Chinese:
        // LC_ALL=en_US.UTF-8 with LANG=zh_CN.UTF-8 gives English. An empty LC_ALL is passed over,
        // and LANG may then decide. Only the first two letters count, so zh_CN and zh_TW both give
        // Chinese, while the value C gives English.
        if (!value.empty()) return value.starts_with("zh") ? Language::Chinese : Language::English;
    }
    // Reached when all three variables are unset or empty.
    return Language::English;
}

Language language() {
    // Initialised on the first call, once even when several threads arrive together. Changing the
    // environment afterwards has no effect on the texts; code that needs another language passes
    // it to text_in.
    static const Language chosen = language_of(environment_variable);
    return chosen;
}

// Looks a text up in a given language without touching the environment. The view refers to a
// string literal and stays valid for the whole run, so callers may keep it.
std::string_view text_in(Language language, Text id) {
    // The index is not checked: `id` has to be a real text, below Text::Count, which is the size
    // of the table and one past its last row.
    const Entry& entry = entries[static_cast<std::size_t>(id)];
    // Anything other than Chinese falls to English, so a third language would need its own field
    // in Entry and its own case here.
    return language == Language::Chinese ? entry.chinese : entry.english;
}

// Returns the text with its places unfilled: a pattern such as "{0} needs a value" comes back with
// the {0} in it. It suits texts without places, such as the usage texts.
std::string_view text(Text id) {
    return text_in(language(), id);
}

// Fills the places of a text: {0} takes the first value, {1} the second. The values are only read
// during the call, and the result owns its characters, so temporaries may be passed. For example
// NeedsValue with "--home" gives "--home needs a value" in English.
std::string text(Text id, std::initializer_list<std::string_view> values) {
    const std::string_view pattern = text(id);
    std::string filled;
    // Goes through the pattern once and never through the result, so a value that itself contains
    // "{1}" is printed as it is and not filled again. Going byte by byte does not disturb the
    // Chinese texts, because a brace or digit byte cannot occur inside a multi-byte UTF-8
    // character.
    for (std::size_t at = 0; at < pattern.size();) {
        // A place is exactly three bytes: brace, one digit, brace. The size test comes before the
        // reads at + 1 and + 2, so a pattern ending in "{0" is copied rather than read past its
        // end. The digit test leaves other braces alone, such as the "{}}" in the JSON example of
        // the top usage. With a single digit, ten values are the most a text can use; "{10}" would
        // be copied literally.
        const bool placeholder = pattern[at] == '{' && at + 2 < pattern.size() &&
                                 pattern[at + 2] == '}' && pattern[at + 1] >= '0' &&
                                 pattern[at + 1] <= '9';
        // The 0 for a byte that starts no place is only a filler; the next condition tests
        // `placeholder` before it uses the index.
        const auto index = placeholder ? static_cast<std::size_t>(pattern[at + 1] - '0') : 0;
        // A place without a value is left visible: "{2}" with two values passed is printed as {2},
        // and nothing is read beyond the list. Values that no place names are ignored.
        if (placeholder && index < values.size()) {
            // An initializer_list has no subscript operator, so the element is reached through its
            // begin pointer.
            filled += values.begin()[index];
            // Steps over the whole place, both braces and the digit.
            at += 3;
        } else {
            // Copies one byte and moves on, so the loop ends for any pattern, including one with a
            // lone brace.
            filled += pattern[at++];
        }
    }
    return filled;
}

}  // namespace ferrolink::cli
