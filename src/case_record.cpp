#include "case_record.h"

#include "report_name.h"

namespace
{

// What the policy judged a case with, and where each came from; the log's
// tolerance comes from the last closing line whose EPS= was read.
void policy_fields(const Event &ev, const CaseSettings &s, const Policy &p, RecordState &rs,
                   CaseRecord &r)
{
	const unsigned eps = 1u << FIELD_EPS;
	if ((ev.fields & eps) && !(ev.unread & eps))
		rs.eps_line = ev.line;
	r.has_policy = true;
	r.atol = s.atol;
	r.tolerance_from = from_text(p, s.eps_from, rs.eps_line);
	r.atol_from = from_text(p, s.atol_from);
	if (s.xfail)
		r.xfail_from = from_text(p, s.xfail_from);
}

} // namespace

void record_case(CaseRecord &r, const Event &ev, const RunState &st, const Policy *policy,
                 RecordState &rs)
{
	r = CaseRecord{};
	r.line = ev.line;
	r.offset = ev.offset;
	r.computed = st.norm;
	r.expected = st.target_nrm;
	r.tolerance = judged_eps(ev, st);
	r.rule = ev.judgement.rule;
	r.difference = ev.judgement.difference;
	r.accepted = ev.judgement.verdict != 0;
	if (ev.settings)
		policy_fields(ev, *ev.settings, *policy, rs, r);
	r.has_margin = case_margin(r.rule, r.difference, r.tolerance, r.margin, r.atol);
	r.has_cpu = st.time_seen;
	r.cpu = st.CPUT;
	r.cpu_delta = st.CPUT - rs.last_cpu;
	rs.last_cpu = st.CPUT;
	r.text.assign(closing_text(ev));
	case_name(r.name, r.text);
}
