#ifndef TAVRINE_SCREEN_SOURCE_LIST_RULES_H_
#define TAVRINE_SCREEN_SOURCE_LIST_RULES_H_

#include <QString>

#include <string>
#include <vector>

#include "velmarq/base/models.h"

namespace tavrine {

// The rules of the source list: pure functions, callable on any thread.

// A source added by "Add source folder": sorted by capture date, existing date folders kept,
// emptied folders deleted.
velmarq::PhotoSource newSource(std::string path);

// A drop of the list: the source at `oldIndex` moves to `newIndex`, counted before it is taken
// out (0..size). False, changing nothing, for an index out of range.
bool moveSource(std::vector<velmarq::PhotoSource>& sources, int oldIndex, int newIndex);

// `path` is the path of one of `sources`.
bool isSource(const std::vector<velmarq::PhotoSource>& sources, const std::string& path);

// `path` overlaps one of `sources` (pathsOverlap()).
bool overlapsASource(const std::vector<velmarq::PhotoSource>& sources, const QString& path);

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_SOURCE_LIST_RULES_H_
