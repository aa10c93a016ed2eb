// The four buttons' actions; start_watch also runs once at start-up.
#pragma once

void start_watch();
void stop_watch();
void show_example_data();
void run_selftest();
