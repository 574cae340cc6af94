/*
 * Builds the common frame of an HTML page by appending markup to the caller's string, so the order
 * of the calls is the order of the page. The head stops just after the body tag, while the tail
 * starts by closing a main element: the caller has to open that element in between. Verdict lines
 * and count rows go inside it and take their look from classes in the shared style. Titles, names
 * and reasons are appended as they are, so plain text must be escaped beforehand.
 */
#include "html_page.h"

#include "report_out.h"

namespace
{

// The style: light and dark from the reader's setting, black on white in
// print; the verdict colours for the chart and the tables.
const char PAGE_STYLE[] =
    ":root{color-scheme:light dark;--bg:#fff;--fg:#1b1b1b;--mute:#595959;--grid:#c8c8c8;"
    "--fail:#c62828;--near:#a35c00;--pass:#2e7d32;--skip:#6b6b6b;--failbg:#fdecea}\n"
    "@media (prefers-color-scheme:dark){:root{--bg:#141414;--fg:#e6e6e6;--mute:#a6a6a6;"
    "--grid:#474747;--fail:#ff6b6b;--near:#ffb74d;--pass:#6fcf73;--skip:#a0a0a0;"
    "--failbg:#3b1f1f}}\n"
    "@media print{:root{--bg:#fff;--fg:#000;--mute:#333;--grid:#999;--fail:#b00;"
    "--near:#8a4b00;--pass:#1b5e20;--skip:#555;--failbg:#fff}"
    "body{max-width:none;margin:0}tr,figure{break-inside:avoid}"
    "thead{display:table-header-group}}\n"
    "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}\n"
    "body{background:var(--bg);color:var(--fg);font:15px/1.45 system-ui,sans-serif;"
    "max-width:72rem;margin:1rem auto;padding:0 1rem}\n"
    "h1{font-size:1.5rem;margin:.2rem 0}h2{font-size:1.2rem;margin-top:1.6rem}"
    "h3{font-size:1.05rem;margin:1.2rem 0 .3rem;overflow-wrap:anywhere}\n"
    ".verdict{font-size:1.3rem;font-weight:700;margin:.4rem 0}"
    ".verdict.pass{color:var(--pass)}.verdict.fail{color:var(--fail)}\n"
    ".path{color:var(--mute);overflow-wrap:anywhere;margin:0}\n"
    "table{border-collapse:collapse;margin:.4rem 0;max-width:100%}th,td{padding:.15rem .6rem;"
    "text-align:left;vertical-align:top;border-bottom:1px solid var(--grid)}"
    "th[scope=row]{overflow-wrap:anywhere}"
    "td.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}"
    "caption{text-align:left;color:var(--mute);padding:.2rem 0}\n"
    "tr.fail{background:var(--failbg)}td code{white-space:pre-wrap;overflow-wrap:anywhere}\n"
    ".counts th{font-weight:400;color:var(--mute)}\n"
    "figure{margin:.5rem 0}svg{width:100%;height:auto;display:block}"
    "svg text{fill:var(--fg);font:12px system-ui,sans-serif}\n"
    ".fail{fill:var(--fail)}.near{fill:var(--near)}.pass{fill:var(--pass)}"
    ".skip{fill:var(--skip)}\n"
    ".axis{stroke:var(--fg);stroke-width:1}.grid{stroke:var(--grid);stroke-width:.5}"
    ".tol{stroke:var(--fail);stroke-width:1.5}"
    ".warn{stroke:var(--near);stroke-width:1.5;stroke-dasharray:6 4}\n"
    ".key{display:inline-block;width:.8em;height:.8em;margin:0 .3em 0 1em;"
    "vertical-align:-.05em}span.fail{background:var(--fail)}span.near{background:var(--near)}"
    "span.pass{background:var(--pass)}span.skip{background:var(--skip)}\n";

} // namespace

// Title and own_style land in different contexts, the one read as HTML and the other as CSS. A
// page without rules of its own passes an empty string, not null, as own_style is appended as a C
// string.
void html_page_head(std::string &b, const std::string &title, const char *own_style)
{
	b += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
	     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
	     "<title>";
	b += title;
	b += "</title>\n<style>\n";
	b += PAGE_STYLE;
	// Both styles share one style element, and the page's own comes second: between rules of equal
	// specificity the later one wins, so a page can override a shared rule.
	b += own_style;
	b += "</style>\n</head>\n<body>\n";
}

void html_page_tail(std::string &b)
{
	b += "</main>\n</body>\n</html>\n";
}

// The class and the digit are chosen together, so colour and text cannot disagree: passed gives
// class pass with "Verdict 1: ", otherwise class fail with "Verdict 0: ".
void html_verdict_line(std::string &b, bool passed, const std::string &why)
{
	b += passed ? "<p class=\"verdict pass\">Verdict 1: "
	            : "<p class=\"verdict fail\">Verdict 0: ";
	b += why;
	b += "</p>\n";
}

// Gives a bare row, so the caller must have a table open. The class n on the count's cell aligns
// it right with digits of equal width and keeps it on one line, so that counts line up down the
// column.
void html_count_row(std::string &b, const char *name, unsigned long long n)
{
	b += "<tr><th scope=\"row\">";
	b += name;
	b += "</th><td class=\"n\">";
	put_count(b, n);
	b += "</td></tr>\n";
}
