// The watch: the process-wide monitoring state, one round of it (probe, record, report, show),
// the host list read from the entry, and the four buttons' actions.
#pragma once
#include <vector>

#include "app/stats.h"

// The process-wide state (main thread only)
MonitorState& monitor_state();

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

// The four buttons' actions; start_watch also runs once at start-up.
void start_watch();
void stop_watch();
void show_example_data();
void run_selftest();

// Gives the main window's four buttons the actions above, in the layout's order: Refresh,
// Stop, Show example data, Run selftest. Called once the window is built.
void wire_buttons();
