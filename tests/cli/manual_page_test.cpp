// The manual page keeps up with the program: its version, and every option
// and command that --help lists.
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "terminal_session.h"

#ifndef STUDENTDB_MANUAL_PAGE
#error "STUDENTDB_MANUAL_PAGE must name studentdb.1"
#endif

namespace e2e {
namespace {

// Every match of `pattern`'s first group in `text`.
std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    // The iterator points into `text` and at `pattern` instead of copying them, so both must
    // outlive the loop. A regex built in the call's argument list does, since it lives until the
    // whole call expression ends.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator();
         ++it) {
        // The set keeps one copy of an option that the help text mentions several times.
        found.insert((*it)[1]);
    }
    return found;
}

TEST(ManualPage, NamesTheVersionAndEverySectionOptionAndCommand) {
    // An unreadable page becomes an empty one, so the next assertion stops the test in both cases.
    const std::string page = readFile(STUDENTDB_MANUAL_PAGE).value_or("");
    ASSERT_FALSE(page.empty()) << STUDENTDB_MANUAL_PAGE;
    // The closing quote is part of the search, so a version that merely starts with the program's
    // own does not pass.
    EXPECT_NE(page.find("\"studentdb " STUDENTDB_VERSION "\""), std::string::npos)
        << "the .TH line's version";
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "FILES",
                                "ENVIRONMENT", "EXIT STATUS", "SEE ALSO"}) {
        EXPECT_NE(page.find(std::string(".SH ") + section + "\n"), std::string::npos) << section;
    }
    // The files a save leaves beside the student file, which another program
    // that reads it must know of.
    for (const char* file : {".I .students.bin.spare\n", ".I .students.bin.tmp\\-XXXXXX\n"}) {
        EXPECT_NE(page.find(file), std::string::npos) << file;
    }
    for (const char* variable : {"XDG_DATA_HOME", "HOME", "STUDENTDB_FILE", "STUDENTDB_LOCK_WAIT"}) {
        EXPECT_NE(page.find(std::string(".B ") + variable + "\n"), std::string::npos) << variable;
    }

    ProgramOnTerminal t;
    StartOptions options;
    options.args = {"--help"};
    const std::optional<CommandResult> help = t.runCommand(options);
    ASSERT_TRUE(help);
    // The group ends at the first character that is not a lower-case letter, so "--file=PATH"
    // would give "file".
    const std::set<std::string> longOptions = Matches(help->out, std::regex("--([a-z]+)"));
    // The blank before and the comma after keep the second dash of a long option from matching.
    const std::set<std::string> shortOptions = Matches(help->out, std::regex(" -([a-zA-Z]),"));
    // Comparing whole sets makes an option added to the help fail here until it is listed, and
    // keeps the loops below from passing over an empty set.
    EXPECT_EQ(longOptions, (std::set<std::string>{"bom", "delimiter", "encoding", "file", "format", "help",
                                                  "replace", "version"}));
    EXPECT_EQ(shortOptions, (std::set<std::string>{"e", "f", "h", "V"}));
    for (const std::string& option : longOptions) {
        // The page's source writes each dash as `\-`, so --bom is looked for as `\-\-bom`.
        EXPECT_NE(page.find("\\-\\-" + option), std::string::npos) << "--" << option;
    }
    for (const std::string& option : shortOptions) {
        EXPECT_NE(page.find("\\-" + option), std::string::npos) << "-" << option;
    }
    for (const char* command : {".B export\n", ".BR export ", ".BR import "}) {
        EXPECT_NE(page.find(command), std::string::npos) << command;
    }
}

}  // namespace
}  // namespace e2e
