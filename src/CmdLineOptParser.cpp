/*
 * Walks the arguments once and, for each, takes the first table entry that matches, so the order
 * of the table decides when two entries could match.
 */
#include "CmdLineOptParser.h"

void ParseCmdLineOptions(int& argc, char* argv[], CmdLineOpt_t* prgOpts, size_t cOpts, bool removeParsedOptions)
{
    for (size_t i = 0; i < cOpts; i++) {
        *prgOpts[i].flag = false;
    }

    for (int iArg = 1; iArg < argc; iArg++) {
        const QString arg = QString::fromLocal8Bit(argv[iArg]);
        bool found = false;
        for (size_t iOption = 0; iOption < cOpts; iOption++) {
            const QString optionStr = QString::fromLatin1(prgOpts[iOption].optionStr);
            const QString withValue = optionStr + QLatin1Char(':');
            if (arg.startsWith(withValue, Qt::CaseInsensitive)) {
                found = true;
                // Everything after the first colon is the value: "--logging:a:b" yields "a:b", and
                // "--logging:" an empty string.
                if (prgOpts[iOption].optionArg) {
                    *prgOpts[iOption].optionArg = arg.mid(withValue.length());
                }
            } else if (arg.compare(optionStr, Qt::CaseInsensitive) == 0) {
                found = true;
            } else {
                continue;
            }
            *prgOpts[iOption].flag = true;
            break;
        }
        if (found && removeParsedOptions) {
            for (int iShift = iArg; iShift < argc - 1; iShift++) {
                argv[iShift] = argv[iShift + 1];
            }
            argc--;
            // The next argument has moved into this slot; stepping back keeps the loop from
            // skipping it.
            iArg--;
        }
    }
}
