# The version of libcDLL: the driver, the SDK and every image of this project. Both CMake
# projects (this tree's and the firmware build's) read it before their project() call.
# Major.minor go into each image's PE image version; the SDK's package version file refuses a
# request for another major version or a higher one.
set(LIBCDLL_VERSION 1.0.0)
