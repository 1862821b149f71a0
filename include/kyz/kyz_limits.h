/* kyz_limits.h: the longest text, in bytes without the terminating NUL, that each kind of text
 * argument may have. A longer text is refused with 1004 (invalid argument) and a log line before
 * any of it is copied; the library reads at most one byte past the limit. Valid in C and C++. */
#ifndef KYZ_LIMITS_H
#define KYZ_LIMITS_H

/* App ids, open ids, room ids, file ids, device ids, region names, version texts, advanced
 * parameter keys and voice names. (Open ids are refused above 127 bytes by the start itself.) */
#define KYZ_MAX_ID_LENGTH 256
/* The host names of SetHost, each with its port ("host:port"); no scheme. */
#define KYZ_MAX_HOST_LENGTH 256
/* Language codes ("en-US", "cmn-Hans-CN", ...). */
#define KYZ_MAX_LANGUAGE_LENGTH 256
/* File and folder paths: PATH_MAX with its NUL. */
#define KYZ_MAX_PATH_LENGTH 4095
/* Advanced parameter values (JSON or plain), and the texts to translate or to speak. */
#define KYZ_MAX_JSON_LENGTH 65536

#endif /* KYZ_LIMITS_H */
