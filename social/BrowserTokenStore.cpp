// The browser has no keyring: a login lasts for the page's life, in memory,
// and is never written to the page's storage, where any script of the
// origin could read it.
#include "social/TokenStore.h"

namespace zepo {

std::shared_ptr<TokenStore> makeTokenStore() { return std::make_shared<MemoryTokenStore>(); }

}  // namespace zepo
