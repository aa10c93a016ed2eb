// The renderer's testing hook: switches that make render_shape take the reference paths the
// tests compare against, and counts of the work it did. Production code includes draw/render.h
// only.
#pragma once
#include <cstddef>

// Reference paths
// Every shape read back and blended whole, as one rectangle: the reference for the filled middle.
void set_shape_read_back_whole(bool whole);
// Every shape blended over pixels read back from the server, one request per part, as before
// the tracked window's copy (the reference for that copy).
void set_shape_composite_from_server(bool on);
// Off: every frame sent whole rather than what changed (the reference for draw/frame_list.h).
void set_frame_diff(bool on);

// The shape cache
std::size_t shape_cache_size();
void clear_shape_cache();  // the images and the blend memos

// Counts of the work done
std::size_t shape_rasterise_count();  // rasterise_argb calls made by render_shape
std::size_t shape_split_count();      // shapes drawn with their middle filled
std::size_t shape_read_back_count();  // read-back requests made by render_shape
std::size_t shape_upload_count();     // images put by render_shape
