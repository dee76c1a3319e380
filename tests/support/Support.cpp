// Shared helpers of the test programs.
#include "tests/support/MessageRecorder.h"
