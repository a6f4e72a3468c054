#pragma once
// The owner of the private namespace the install lock lives in: it stays
// open while the process may hold the lock, for a namespace whose last
// handle closes goes, and a second launcher would make a new one with a
// second lock in it. ClosePrivateNamespace without PRIVATE_NAMESPACE_FLAG_DESTROY
// is CloseHandle of it.
#include "platform/win32/UniqueHandle.h"

using CUniquePrivateNamespace = CUniqueKernelHandle;
