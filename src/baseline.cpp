#include "baseline.h"

#include "compare.h"
#include "escape.h"
#include "report_read.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{

bool take_log(void *ctx, const std::string &log, std::string &why)
{
	Baseline &b = *static_cast<Baseline *>(ctx);
	if (b.by_path.count(log)) {
		why = "the log '" + log + "' twice";
		return false;
	}
	b.by_path.emplace(log, b.logs.size());
	BaseLog l;
	l.path = log;
	l.first = b.cases.size();
	l.names_first = b.names.size();
	b.logs.push_back(std::move(l));
	return true;
}

bool take_case(void *ctx, const CaseRecord &c, std::string &why)
{
	Baseline &b = *static_cast<Baseline *>(ctx);
	BaseLog &l = b.logs.back();
	b.names.insert(b.names.end(), c.name.begin(), c.name.end());
	unsigned long long end = b.names.size() - l.names_first;
	if (end > std::numeric_limits<std::uint32_t>::max()) {
		why = "the names of the log '" + l.path + "' take more than 4 GiB";
		return false;
	}
	b.cases.push_back({c.computed, c.expected, c.tolerance, std::uint32_t(end), c.pass, false});
	l.count++;
	return true;
}

// The same figure, bit for bit; a NaN the same as a NaN, as no report
// tells their signs or payloads apart.
bool same_figure(double a, double b)
{
	return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// The name of the log's case i.
std::string_view name_of(const Baseline &b, const BaseLog &l, size_t i, std::string &buf)
{
	unsigned long long from = l.names_first + (i ? b.cases[l.first + i - 1].name_end : 0);
	unsigned long long to = l.names_first + b.cases[l.first + i].name_end;
	buf.assign(b.names.begin() + std::ptrdiff_t(from), b.names.begin() + std::ptrdiff_t(to));
	return buf;
}

bool name_is(const Baseline &b, const BaseLog &l, size_t i, const std::string &name)
{
	unsigned long long from = l.names_first + (i ? b.cases[l.first + i - 1].name_end : 0);
	unsigned long long to = l.names_first + b.cases[l.first + i].name_end;
	if (to - from != name.size())
		return false;
	auto p = b.names.begin() + std::ptrdiff_t(from);
	for (char ch : name)
		if (*p++ != ch)
			return false;
	return true;
}

// The map of the names, once a case comes out of order: each name's cases,
// the next unmatched of each after the cases matched in order.
void index_names(const Baseline &b, BaseLog &l)
{
	std::string buf;
	for (size_t i = 0; i < l.count; i++)
		l.by_name[std::string(name_of(b, l, i, buf))].push_back(std::uint32_t(i));
	for (auto &e : l.by_name) {
		size_t k = 0;
		while (k < e.second.size() && b.cases[l.first + e.second[k]].matched)
			k++;
		l.next[e.first] = k;
	}
}

// The index of the case of that name that the next case of the name takes,
// or -1.
long long find_case(Baseline &b, BaseLog &l, const std::string &name)
{
	if (l.in_order) {
		if (l.cursor < l.count && name_is(b, l, l.cursor, name))
			return (long long)l.cursor++;
		l.in_order = false;
		index_names(b, l);
	}
	auto it = l.by_name.find(name);
	if (it == l.by_name.end())
		return -1;
	size_t &k = l.next[name];
	if (k >= it->second.size())
		return -1;
	return it->second[k++];
}

BaseFigures figures(const BaseCase &c)
{
	BaseFigures f;
	f.computed = c.computed;
	f.expected = c.expected;
	f.tolerance = c.tolerance;
	Judgement j = judge(c.computed, c.expected, c.tolerance);
	f.has_margin = case_margin(j.rule, j.difference, c.tolerance, f.margin);
	f.pass = c.pass;
	return f;
}

} // namespace

bool read_baseline(Baseline &b, const char *file, std::string &why)
{
	b.file = file;
	std::FILE *f = std::fopen(file, "rb");
	if (!f) {
		why = std::strerror(errno ? errno : ENOENT);
		return false;
	}
	bool ok = read_baseline(b, f, why);
	std::fclose(f);
	return ok;
}

bool read_baseline(Baseline &b, std::FILE *f, std::string &why)
{
	ReportVisitor v;
	v.ctx = &b;
	v.log = take_log;
	v.write_case = take_case;
	SuiteFacts facts;
	if (!read_report(f, v, facts, why))
		return false;
	b.suite = facts.suite;
	if (b.cases.empty()) {
		why = "no test case to compare with";
		return false;
	}
	b.cases.shrink_to_fit();
	b.names.shrink_to_fit();
	return true;
}

BaseLog *baseline_log(Baseline &b, const std::string &log)
{
	auto it = b.by_path.find(log);
	return it == b.by_path.end() ? nullptr : &b.logs[it->second];
}

double relative_change(double base, double now)
{
	if (base == now || (std::isnan(base) && std::isnan(now)))
		return 0;
	if (std::isnan(base) || std::isnan(now))
		return std::numeric_limits<double>::quiet_NaN();
	if (base == 0)
		return std::numeric_limits<double>::infinity();
	return std::fabs(now - base) / std::fabs(base);
}

void baseline_match(Baseline &b, BaseLog *log, CaseRecord &c)
{
	CaseChange &ch = c.change;
	ch = CaseChange{};
	long long i = -1;
	if (log) {
		// The name as the baseline's report has it.
		std::string name;
		if (c.name.empty())
			name = "case " + std::to_string(c.number);
		else if (!is_utf8(c.name))
			name = as_utf8(c.name);
		const std::string &key = name.empty() ? c.name : name;
		i = find_case(b, *log, key);
	}
	if (i < 0) {
		ch.kind = CHANGE_NEW;
		return;
	}
	BaseCase &base = b.cases[log->first + size_t(i)];
	base.matched = true;
	ch.has_base = true;
	ch.base = figures(base);
	ch.shift = relative_change(base.computed, c.computed);
	if (base.pass && !c.pass)
		ch.kind = CHANGE_NEWLY_FAILING;
	else if (!base.pass && c.pass)
		ch.kind = CHANGE_FIXED;
	else if (!same_figure(base.expected, c.expected) ||
	         !same_figure(base.tolerance, c.tolerance))
		ch.kind = CHANGE_REFERENCE_CHANGED;
	else if (same_figure(base.computed, c.computed))
		ch.kind = CHANGE_SAME;
	else if (!(ch.shift <= b.drift))
		ch.kind = CHANGE_DRIFTED;
	else
		ch.kind = CHANGE_MOVED;
}

void baseline_missing(Baseline &b, const BaseLog *log, std::vector<MissingCase> &out)
{
	if (!log)
		return;
	std::string buf;
	for (size_t i = 0; i < log->count; i++) {
		const BaseCase &c = b.cases[log->first + i];
		if (c.matched)
			continue;
		MissingCase m;
		m.number = i + 1;
		m.name = std::string(name_of(b, *log, i, buf));
		m.base = figures(c);
		out.push_back(std::move(m));
	}
}
