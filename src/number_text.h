#ifndef NORMCHECK_NUMBER_TEXT_H
#define NORMCHECK_NUMBER_TEXT_H

#include <cstddef>
#include <string>

// printf's "%g" (precision 6, at least two exponent digits) on every
// platform, whatever the C runtime would print.
std::string format_g(double v);

// The shortest text that reads back to the same double: "1e-05", "0.1",
// "inf", "-inf", "nan" (whatever its sign).
std::string format_shortest(double v);

// v rounded for a person to read: to digits significant digits (1 to 17),
// or to decimals places where those are finer (decimals < 0: never), with
// no trailing zeros, as "%g" writes it otherwise: "39.9999", "372.13",
// "5e-06"; "inf", "-inf", "nan"; -0 as 0.
std::string format_rounded(double v, int digits, int decimals = -1);

// Room for the longest of them, "-2.2250738585072014e-308", and for the
// writes of many bytes at a time past their end.
constexpr size_t SHORTEST_MAX = 48;

// The same written to buf, which holds SHORTEST_MAX bytes; returns its end.
char *format_shortest(char *buf, double v);

// The same for a figure worked out rather than read (a difference, a
// ratio), which seldom has a short decimal: the same text, without first
// looking for one.
char *format_shortest_computed(char *buf, double v);

// A count in decimal digits, written to buf, which holds COUNT_ROOM bytes
// (its 20 digits at most, and room for the last eight-byte store); returns
// its end.
constexpr size_t COUNT_ROOM = 28;
char *format_count(char *buf, unsigned long long n);

#endif
