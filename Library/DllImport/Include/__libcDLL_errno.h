/* The error numbers errno.h names, each with the text strerror gives for it: the one list of
   both, included by errno.h and by the import library's strerror. A new number goes here and
   as a #define in errno.h, which checks the two agree. */
#pragma once

#define __LIBCDLL_ERRNO_VALUES(E)                                   \
  E (EPERM, 1, "Operation not permitted")                           \
  E (ENOENT, 2, "No such file or directory")                        \
  E (ESRCH, 3, "No such process")                                   \
  E (EINTR, 4, "Interrupted system call")                           \
  E (EIO, 5, "Input/output error")                                  \
  E (ENXIO, 6, "Device not configured")                             \
  E (E2BIG, 7, "Argument list too long")                            \
  E (ENOEXEC, 8, "Exec format error")                               \
  E (EBADF, 9, "Bad file descriptor")                               \
  E (ECHILD, 10, "No child processes")                              \
  E (EDEADLK, 11, "Resource deadlock avoided")                      \
  E (ENOMEM, 12, "Cannot allocate memory")                          \
  E (EACCES, 13, "Permission denied")                               \
  E (EFAULT, 14, "Bad address")                                     \
  E (EBUSY, 16, "Device busy")                                      \
  E (EEXIST, 17, "File exists")                                     \
  E (EXDEV, 18, "Cross-device link")                                \
  E (ENODEV, 19, "Operation not supported by device")               \
  E (ENOTDIR, 20, "Not a directory")                                \
  E (EISDIR, 21, "Is a directory")                                  \
  E (EINVAL, 22, "Invalid argument")                                \
  E (ENFILE, 23, "Too many open files in system")                   \
  E (EMFILE, 24, "Too many open files")                             \
  E (ENOTTY, 25, "Inappropriate ioctl for device")                  \
  E (EFBIG, 27, "File too large")                                   \
  E (ENOSPC, 28, "No space left on device")                         \
  E (ESPIPE, 29, "Illegal seek")                                    \
  E (EROFS, 30, "Read-only file system")                            \
  E (EMLINK, 31, "Too many links")                                  \
  E (EPIPE, 32, "Broken pipe")                                      \
  E (EDOM, 33, "Numerical argument out of domain")                  \
  E (ERANGE, 34, "Result too large")                                \
  E (EAGAIN, 35, "Resource temporarily unavailable")                \
  E (ENOTSUP, 45, "Operation not supported")                        \
  E (EAFNOSUPPORT, 47, "Address family not supported by protocol family") \
  E (ETIMEDOUT, 60, "Operation timed out")                          \
  E (ENAMETOOLONG, 63, "File name too long")                        \
  E (ENOTEMPTY, 66, "Directory not empty")                          \
  E (ENOSYS, 78, "Function not implemented")                        \
  E (EOVERFLOW, 84, "Value too large to be stored in data type")    \
  E (ECANCELED, 85, "Operation canceled")                           \
  E (EILSEQ, 86, "Illegal byte sequence")
