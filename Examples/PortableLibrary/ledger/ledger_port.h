/* Platform differences, as portable libraries keep them. */
#ifndef LEDGER_PORT_H
#define LEDGER_PORT_H

#if defined(_WIN32) || defined(_MSC_VER)
#include <windows.h>
#define LEDGER_PLATFORM "windows"
#elif defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#define LEDGER_PLATFORM "unix"
#else
#define LEDGER_PLATFORM "portable"
#endif

#endif
