#include "platform/serialdevice.h"
