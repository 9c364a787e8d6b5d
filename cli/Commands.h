#pragma once

// The subcommands of the tavrilo command. Each takes its own arguments (without the subcommand's name),
// writes its output and returns the exit status; a failure is thrown as cli::Failure.

#include <string>
#include <vector>

namespace cli {

using Args = std::vector<std::string>;

int Info(const Args& args);
int Send(const Args& args);
int Report(const Args& args);
int Texts(const Args& args);
int Login(const Args& args);
int Logout(const Args& args);
int Inbox(const Args& args);

// Runs the whole command line (argv without the program name) and returns the exit status.
int Run(const Args& args);

} // namespace cli
