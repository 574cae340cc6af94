#ifndef NORMCHECK_STATUS_H
#define NORMCHECK_STATUS_H

// The exit statuses, as cmp and diff have them.
enum Status { STATUS_PASS = 0, STATUS_FAIL = 1, STATUS_TROUBLE = 2 };

#endif
