// Records of how the process ended, for whoever looks into it afterwards.
//
// installCrashFilter() is the first thing the program does. From then on a fault (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT) in any thread appends two lines to "hostara_crash.log" beside the
// executable:
//     Exception at 0x<address of the faulting instruction>
//     Possible this pointer: 0x<first-argument register, RDI, where member functions get `this`>
// and replaces "hostara_crash.dmp" beside the executable with a text dump:
//     hostara crash dump
//     signal <number> <name> code <si_code> address 0x<faulting data address>
//     process <pid> thread <tid>
//     [registers]       one "<name> 0x<value>" line per general register
//     [stack]           "from 0x<stack pointer>, <n> bytes", then "0x<address>: <16 bytes in hex>" lines
//     [backtrace]       one frame per line, as backtrace_symbols_fd writes them
//     [memory map]      the process's /proc/self/maps, to place the addresses above in modules
// The process then ends by the same signal with its default action. A file that cannot be written
// is skipped; the process ends all the same. The handler allocates nothing and uses only
// async-signal-safe calls. Only the installing thread gets the alternate stack, so a stack
// overflow in another thread ends that process without records.
//
// writeExitRecord(), registered with atexit, appends "Exit at <seconds since 1970>" to
// "hostara_exit.log" in the temporary directory (TMPDIR, else /tmp).
#pragma once

void installCrashFilter();
void writeExitRecord();
