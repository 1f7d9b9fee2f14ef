/* The address families libcDLL knows. */
#pragma once

#define AF_INET   2
#define AF_INET6  24
