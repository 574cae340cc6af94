#ifndef NORMCHECK_CASE_RECORD_H
#define NORMCHECK_CASE_RECORD_H

// A judged closing line as the record of its case that the later stages
// take: its figures, rule and margin, what a policy judged it with, its CPU
// time since the case before, its closing text and name. Its number, its
// findings and its verdict are the verdict sink's.

#include "policy.h"
#include "report_record.h"
#include "sink.h"

// Where the log's tolerance was set last (the line of a closing line whose
// EPS= was read), and the CPU time of the case before: what a record needs
// of the cases before it.
struct RecordState {
	unsigned long long eps_line = 0;
	double last_cpu = 0;
};

// The tolerance a case was judged with: the policy's, or the log's. Inline:
// the sink's path for a passing case asks it.
inline double judged_eps(const Event &ev, const RunState &st)
{
	return ev.settings ? ev.settings->eps : st.target_eps;
}

// r made afresh from the closing line's event ev; policy null: none.
void record_case(CaseRecord &r, const Event &ev, const RunState &st, const Policy *policy,
                 RecordState &rs);

#endif
