#ifndef NORMCHECK_REPORT_WRITER_H
#define NORMCHECK_REPORT_WRITER_H

// The one interface of the report writers. Each writer keeps its own state
// and writes its report in three steps: before the first case, once a case,
// and after the last with the summary. Each writes as it goes; nothing of
// the cases is kept in memory.

#include "report_record.h"

#include <memory>

struct ReportOut;

// The temporary files that a writer opens of its own, at most at once
// (JUnit's, which holds the cases until their counts are known).
constexpr unsigned WRITER_TEMP_FILES = 1;

// A writer's state, freed with the writer.
using WriterState = std::unique_ptr<void, void (*)(void *)>;

template <class State> WriterState own_state(State *s)
{
	return WriterState(s, [](void *p) { delete static_cast<State *>(p); });
}

// A writer: its state, and its steps, each called with that state.
struct ReportWriter {
	WriterState state{nullptr, nullptr};
	void (*begin)(void *state) = nullptr;
	void (*write_case)(void *state, const CaseRecord &c) = nullptr;
	void (*end)(void *state, const Summary &s) = nullptr;
};

// What makes a writer of a format: its state, writing to out, which
// outlives it.
using MakeWriter = ReportWriter(ReportOut &out);

inline void report_begin(ReportWriter &w)
{
	w.begin(w.state.get());
}

inline void report_case(ReportWriter &w, const CaseRecord &c)
{
	w.write_case(w.state.get(), c);
}

inline void report_end(ReportWriter &w, const Summary &s)
{
	w.end(w.state.get(), s);
}

#endif
