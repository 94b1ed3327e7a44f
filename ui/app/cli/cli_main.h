// The headless command line: quvar32 --headless [options] COMMAND ...
#pragma once

// Runs one command without a window; returns the exit code (CliExit).
int cli_main(int argc, char** argv);
