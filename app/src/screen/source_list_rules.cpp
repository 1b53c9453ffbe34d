/*
 * Plain helpers that build and edit the list of photo sources held by the caller. They cover
 * creating a source with default settings, moving a source to a new position, and testing whether
 * a path already is a source or overlaps any source.
 */
#include "tavrine/screen/source_list_rules.h"

#include <algorithm>
#include <utility>

#include "tavrine/screen/screen_texts.h"

namespace tavrine {

using velmarq::PhotoSource;

PhotoSource newSource(std::string path) {
  PhotoSource source;
  source.path = std::move(path);
  source.deleteEmptyDirectories = true;
  source.organizationMode = velmarq::SourceOrganizationMode::captureDate;
  source.parentFolderDateMode = velmarq::ParentFolderDateMode::keepExisting;
  return source;
}

// newIndex is an insertion point counted before the removal, so it may equal count. Example: with
// sources A,B,C,D, moving 0 to 3 turns 3 into 2, and A is erased and reinserted to give B,C,A,D.
bool moveSource(std::vector<PhotoSource>& sources, int oldIndex, int newIndex) {
  const int count = static_cast<int>(sources.size());
  if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex > count)
    return false;
  if (newIndex > oldIndex)
    newIndex -= 1;
  PhotoSource moved = sources[oldIndex];
  sources.erase(sources.begin() + oldIndex);
  sources.insert(sources.begin() + newIndex, std::move(moved));
  return true;
}

bool isSource(const std::vector<PhotoSource>& sources, const std::string& path) {
  return std::any_of(sources.begin(), sources.end(),
                     [&path](const PhotoSource& source) { return source.path == path; });
}

// The result is true as soon as pathsOverlap holds for any source, and false for an empty list.
bool overlapsASource(const std::vector<PhotoSource>& sources, const QString& path) {
  return std::any_of(sources.begin(), sources.end(), [&path](const PhotoSource& source) {
    return pathsOverlap(QString::fromStdString(source.path), path);
  });
}

}  // namespace tavrine
