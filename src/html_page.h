#ifndef NORMCHECK_HTML_PAGE_H
#define NORMCHECK_HTML_PAGE_H

// What normcheck's pages share, the report's and the trend's: their head
// with the one style (its colours, light and dark, and print), and their
// tail, so that a verdict has one colour on every page.

#include <string>

// The page's head up to its body: its title (HTML) and, after the shared
// style, the page's own (CSS).
void html_page_head(std::string &b, const std::string &title, const char *own_style);

// The end of its main part and of the page.
void html_page_tail(std::string &b);

// The verdict's paragraph, "Verdict 1: " or "Verdict 0: " and why (HTML),
// in the verdict's colour.
void html_verdict_line(std::string &b, bool passed, const std::string &why);

// A row of a table of counts: its name (HTML) and the count.
void html_count_row(std::string &b, const char *name, unsigned long long n);

#endif
