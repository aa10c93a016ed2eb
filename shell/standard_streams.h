// The standard streams of a program that may be started with some of them closed.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that the next file or
// connection opened cannot take its place and receive the program's text. Call it first in
// main, before anything is opened; false when /dev/null could not be had for one of them.
bool open_closed_standard_streams();
