// The watch's round: reading the host list, recording and reporting a round, and copying the
// monitoring data into the widgets.
#pragma once
#include <vector>

// Reads host_entry into the host list; on a bad host reports it and returns false.
bool parse_hosts();
// Records one result per host, then prints the console report.
void record_round(const std::vector<double>& results);
// The console table on standard output and the round's summary in the status line.
void print_report();
// One round of the running watch: probe every host, record, update, redraw.
void tick();
// Graph series, axis labels, table rows and the summary line from the monitoring data.
void update_view();
