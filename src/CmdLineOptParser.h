#pragma once

#include <QString>

#include <cstddef>

/// One entry of a command-line option table.
struct CmdLineOpt_t {
    const char* optionStr;   ///< the option as typed, dashes included, e.g. "--logging"
    bool*       flag;        ///< set true when the option is present
    QString*    optionArg;   ///< receives the text after the first ':'; null for options without a value
};

/// Matches argv[1..] against the table: an argument matches an entry when it equals
/// the option text, or starts with the option text followed by ':' (both compared
/// case-insensitively). Every flag is reset to false first; values of options not
/// found are left as they are. The last occurrence of an option wins.
/// With @p removeParsedOptions the matched arguments are taken out of argv.
void ParseCmdLineOptions(int& argc, char* argv[], CmdLineOpt_t* prgOpts, size_t cOpts, bool removeParsedOptions);
