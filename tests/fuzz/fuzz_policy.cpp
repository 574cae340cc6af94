// Arbitrary bytes as a policy file: parsed, or refused with its line, never
// a crash. A parsed policy applied twice to the same cases, once through its
// indexes and once through its machine from the first case on, gives the
// same settings, and picks the rules that a walk over every rule picks.

#include "policy.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// "f.tol:LINE: " with a LINE within the text's lines.
bool refused_at_a_line(const std::string &why, const std::string &text)
{
	const std::string head = "f.tol:";
	if (why.compare(0, head.size(), head) != 0)
		return false;
	size_t at = head.size(), lines = 1;
	unsigned long long line = 0;
	if (at >= why.size() || why[at] < '1' || why[at] > '9')
		return false;
	while (at < why.size() && why[at] >= '0' && why[at] <= '9')
		line = line * 10 + unsigned(why[at++] - '0');
	for (char c : text)
		lines += c == '\n';
	return why.compare(at, 2, ": ") == 0 && line <= lines;
}

bool same(const CaseSettings &a, const CaseSettings &b)
{
	return std::memcmp(&a.eps, &b.eps, sizeof a.eps) == 0 &&
	       std::memcmp(&a.atol, &b.atol, sizeof a.atol) == 0 && a.skip == b.skip &&
	       a.xfail == b.xfail && a.eps_from.kind == b.eps_from.kind &&
	       a.eps_from.rule == b.eps_from.rule && a.atol_from.kind == b.atol_from.kind &&
	       a.atol_from.rule == b.atol_from.rule;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
	std::string text(reinterpret_cast<const char *>(data), size);
	Policy p;
	std::string why;
	if (!parse_policy(p, "f.tol", text, why)) {
		if (!refused_at_a_line(why, text) || !p.rules.empty())
			std::abort();
		return 0;
	}
	policy_index(p);
	Policy machined = p;
	machined.machine_after = 0;
	policy_index(machined);
	// Keys and names from the rules' own bytes, and a few of every log.
	std::vector<std::string> keys = {"a.log", "h/a.log", "-"}, names = {"case 1", "x"};
	for (const PolicyRule &r : p.rules) {
		std::string lit;
		for (size_t i = 0; i < r.glob.ops.size(); i++)
			lit += r.glob.ops[i] == GLOB_BYTE ? r.glob.bytes[i] : 'a';
		size_t colon = lit.find(':');
		if (colon != std::string::npos) {
			keys.push_back(lit.substr(0, colon));
			names.push_back(lit.substr(colon + 1));
		}
		if (keys.size() > 8)
			break;
	}
	for (const std::string &key : keys) {
		LogPolicy once, twice;
		policy_for_log(p, key, once);
		policy_for_log(machined, key, twice);
		for (const std::string &name : names) {
			if (name.empty())
				continue;
			CaseSettings a = policy_case(once, name, 1e-5);
			CaseSettings b = policy_case(twice, name, 1e-5);
			CaseSettings c = policy_nameless_case(once, 1e-5);
			CaseSettings d = policy_nameless_case(twice, 1e-5);
			if (!same(c, d))
				std::abort();
			if (!same(a, b))
				std::abort();
			// The last rule that matches in a walk over them all decides.
			int eps = -1;
			for (size_t k = 0; k < p.rules.size(); k++)
				if (p.rules[k].settings & (1u << SET_EPS) &&
				    glob_match(p.rules[k].glob, key + ":" + name))
					eps = int(k);
			if ((eps < 0) != (a.eps_from.kind != FROM_RULE) ||
			    (eps >= 0 && a.eps_from.rule != unsigned(eps)))
				std::abort();
		}
		if (once.used != twice.used)
			std::abort();
	}
	return 0;
}
