#pragma once

#include <QStringList>

#include <optional>

// The few command-line options of the program: --version and --help. Both answer without starting the
// window system, so they work in a terminal with no display.

// Names the application (organisation, name, version, display title) from the build settings.
void nameApplication();

// Before the QApplication exists: answers --version and --help and returns the exit code when the
// process should end there; std::nullopt otherwise. Options the toolkit itself reads are left alone.
std::optional<int> answerCommandLine(int argc, char *argv[]);

// After the toolkit has taken its own options out: an argument nobody knows is reported on stderr with
// exit code 1; std::nullopt when the rest is empty.
std::optional<int> rejectUnknownArguments(const QStringList &arguments);

// "砚栖 1.0.1 (1001)": the line --version prints.
QString versionLine();
