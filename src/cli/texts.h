#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// The frame's own words: the headings, labels, prompts, usage texts and usage errors
// the command line puts around the system's messages, in English and in Chinese.
// The system's messages are the core's and are shown as they are.
namespace ferrolink::cli {

enum class Text : std::size_t {
    UsageTop,
    UsageStatus,
    UsageModels,
    UsageDiff,
    UsageImport,
    UsageRestore,
    UsageKeys,
    UsageSwitch,

    UsageLine,
    UsageLineTop,
    CommandExpected,
    UnknownCommandSuggested,
    WindowOption,
    BridgeTakesNoWindowOption,
    NeedsCommand,
    ListSeparator,
    UnexpectedArgument,
    UnknownOption,
    UnknownOptionAt,
    DidYouMean,
    KeyRefused,
    NotForCommand,
    TakesNoValue,
    EmptyValue,
    NeedsValue,
    MissingClient,
    MissingStation,
    MissingModel,
    UnknownClient,
    UnknownValue,
    RoleForm,
    CannotAsk,
    SeveralPoints,
    NoKey,
    NoKeyEntered,
    SavedKeyAlone,
    KeysAction,
    StationOnlyToForget,

    KeyPrompt,
    ConfirmWrite,
    ConfirmRestore,
    Fetching,
    NothingWritten,
    NothingRestored,
    NoPointFor,
    NoPoints,

    HeadClient,
    HeadInstalled,
    HeadVersion,
    HeadBackup,
    HeadPending,
    HeadConfig,
    HeadId,
    HeadName,
    HeadMessages,
    HeadToolSearch,
    HeadNote,
    HeadRestorePoint,
    HeadImportedAt,
    HeadFiles,
    HeadStation,
    HeadModel,
    HeadByFerrolink,
    HeadKey,
    Yes,
    No,
    ConfigThere,
    NotThereYet,
    CannotBeRead,
    ConfigFiles,
    TestMode,
    StillConnected,
    ClientWarning,
    ClientBlocked,
    ClientNote,
    Interrupted,
    ModelsHeading,
    Supported,
    Unsupported,
    Unknown,
    WouldBeRefused,
    RefusedBecause,
    StationSays,
    StationReason,
    AbilityMessages,
    AbilityToolSearch,
    Summary,
    Details,
    Warnings,
    Blocked,
    Unchanged,
    ChangesUnshown,
    FileUnshown,
    ImportedInto,
    UpToDate,
    Station,
    DefaultModel,
    Models,
    NextSteps,
    PointNone,
    PointInterrupted,
    PointAvailable,
    DidNotExist,
    ModifiedSince,
    Restored,
    SafetySaved,
    NoKeysKept,
    KeyForgotten,
    NoKeyKeptFor,
    KeyKept,
    KeyNotKept,
    KeyStaysKept,

    RunCommand,
    RoleNotSelected,
    DefaultNotSelected,
    NotOffered,
    GivenTwice,
    NotImportable,
    UseOption,
    LeaveOutModel,
    RunAgain,

    UsingRemembered,
    NothingRemembered,
    AlreadyInPlace,
    NothingToSwitch,
    SwitchFrom,
    CarriedRemembered,
    CarriedCurrent,
    Dropped,
    SkippedBecause,
    NoModelLeft,
    NoModelKnown,
    ConfirmSwitch,
    NothingSwitched,
    DefaultIs,
    UndoesLater,
    UndoesOne,

    Count
};

enum class Language { English, Chinese };

/// The language of the messages category, as the C library would choose it: the
/// first of LC_ALL, LC_MESSAGES and LANG that is set and not empty; Chinese when it
/// starts with "zh", English otherwise. `variable` looks a name up.
Language language_of(std::string_view (*variable)(const char* name));

/// The language of this process, decided once from its environment.
Language language();

/// The text in `language()`.
std::string_view text(Text id);

/// The text in `language()` with "{0}", "{1}", ... replaced by the values.
std::string text(Text id, std::initializer_list<std::string_view> values);

/// The text in the given language, unfilled; for the tests of the table.
std::string_view text_in(Language language, Text id);

}  // namespace ferrolink::cli
