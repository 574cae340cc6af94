#!/usr/bin/env perl
# Reads a TAP file with TAP::Parser, the parser of prove, and writes what it
# found as JSON on standard output: every result (test points with their
# status and directive, YAML blocks with their data, the plan, lines it did
# not know) and its verdicts on the whole.
#   tap_results.pl FILE
use strict;
use warnings;
use JSON::PP;
use TAP::Parser;

open(my $in, '<:raw', $ARGV[0]) or die "$ARGV[0]: $!";
my $tap = do { local $/; <$in> };
close($in);
utf8::decode($tap) or die "$ARGV[0]: not UTF-8";

my $p = TAP::Parser->new({ tap => $tap });
my @results;
while (my $r = $p->next) {
	if ($r->is_test) {
		push @results, { kind => 'test', number => $r->number + 0, ok => $r->is_ok ? 1 : 0,
			actual_ok => $r->is_actual_ok ? 1 : 0, skip => $r->has_skip ? 1 : 0,
			todo => $r->has_todo ? 1 : 0, description => $r->description };
	} elsif ($r->is_yaml) {
		push @results, { kind => 'yaml', data => $r->data };
	} elsif ($r->is_plan) {
		push @results, { kind => 'plan', tests_planned => $p->tests_planned + 0 };
	} elsif ($r->is_unknown) {
		push @results, { kind => 'unknown', raw => $r->raw };
	}
}
print JSON::PP->new->utf8->canonical->encode({
	results => \@results, parse_errors => [ $p->parse_errors ], version => $p->version + 0,
	tests_run => $p->tests_run + 0, good_plan => $p->is_good_plan ? 1 : 0,
	passed => [ $p->passed ], failed => [ $p->failed ], skipped => [ $p->skipped ] });
