#pragma once

// The library is built with hidden visibility; this marks the classes it exports. Both the
// service and the audio effect load the library, so its exported surface is kept to the store,
// cache and parser classes.
#define NPE_PARAMSTORE_EXPORT __attribute__((visibility("default")))
