#pragma once

#include <cstdint>
#include <functional>

#include <QRect>

#include <xcb/xcb.h>

// Reads an area of a drawable whose pixels are 32-bit words with GetImage, in strips of
// about a megabyte all asked for at once: each reply lands in heap memory the previous one
// just gave back, where one screen-sized reply would fault in fresh pages on every first
// read after an idle release. take gets each strip in order: its rows (width x 4 bytes
// each), the index of its first row in the area and its height. False when a strip cannot
// be read; the replies still on their way are taken in all the same.
bool ReadInStrips(xcb_connection_t* c, xcb_drawable_t drawable, const QRect& area,
                  const std::function<void(const std::uint8_t* rows, int y, int height)>& take);
