// Standard output sent to /dev/null for a while: the actions print their console report there,
// and the benchmark's own results must stay readable wherever they go.
#pragma once

// Returns the saved descriptor of standard output (-1 when it could not be saved).
int silence_stdout();
// Puts the saved standard output back and closes the saved descriptor.
void restore_stdout(int saved);
