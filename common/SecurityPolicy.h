// The image library's security policy for this plug-in, built in so that it
// holds in every host: no outside programs, no formats that fetch other
// files or run scripts, and bounds on what one picture may cost.
#pragma once

// Adds the built-in policy to the one the library has just loaded (Debian's
// /etc/ImageMagick-6/policy.xml and any other policy.xml on its configure
// path). Where MAGICK_CONFIGURE_PATH names folders that hold a policy.xml,
// those files follow, so that what a user grants there overrides ours, and
// then the system's file again, so that Debian's rules still override both.
// Called right after every set-up of the library, under its bracket lock;
// false when the built-in policy was not taken.
bool ApplySecurityPolicy();
