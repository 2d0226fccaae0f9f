// The chrome's style sheets and images live in a static library, whose resource registration
// the linker would drop unless something calls it.
#pragma once

void initChromeResources();
