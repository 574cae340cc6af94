#ifndef NORMCHECK_CPU_COUNT_H
#define NORMCHECK_CPU_COUNT_H

// The number of CPUs this process may run on: its affinity where the
// system tells it (a job in a batch system or a container is often given
// fewer than the machine has), else the machine's; at least 1.
unsigned cpu_count();

#endif
