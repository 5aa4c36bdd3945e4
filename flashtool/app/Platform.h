#pragma once

// The two process and console calls that exist only on Windows; elsewhere the
// nearest equivalent or nothing.
namespace platform {

// Raises the process priority class to high (never lowers it). Returns false when
// the system refused.
bool raiseProcessPriority();

// Sets the console window's title. Never writes to standard output.
void setConsoleTitle(const char* title);

}  // namespace platform
