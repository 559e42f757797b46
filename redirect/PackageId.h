#pragma once
#include <string>
#include <string_view>

namespace zepo {

// A store package id: dot-separated segments of letters, digits and
// underscores, each starting with a letter ("com.example.game").
bool isPackageId(std::string_view id);

// The store page of `packageId` under the store's web address.
std::string storePageUrl(const std::string& storeBase, const std::string& packageId);

}  // namespace zepo
