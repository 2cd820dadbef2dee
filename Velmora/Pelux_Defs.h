// Result codes of the framework: 0 for success, negative for failure. Usable from C and C++.
#ifndef VELMORA_PELUX_DEFS_H
#define VELMORA_PELUX_DEFS_H

#define PRC_OK                      0
#define PRC_ERR_GENERAL            (-1)
#define PRC_ERR_NOTIMPLEMENTED     (-2)
#define PRC_ERR_INVALIDARGS        (-3)
#define PRC_ERR_INVALIDSTATE       (-4)
#define PRC_ERR_ALREADYEXISTS      (-5)
#define PRC_ERR_NOT_FOUND          (-6)
#define PRC_ERR_NATIVEAPI          (-10)
#define PRC_ERR_NOMOREOBJECTS      (-11)
#define PRC_ERR_ALREADYINITED      (-12)
#define PRC_ERR_INVALIDPATH        (-13)
#define PRC_ERR_DBINIT             (-14)
#define PRC_ERR_CORENOINIT         (-15)
#define PRC_ERR_DBACCESS           (-16)
#define PRC_ERR_NOTSUPPORTED       (-30)
#define PRC_ERR_DBINTEGRITY        (-31)
#define PRC_ERR_ACCESSDENIED       (-32)
#define PRC_ERR_ACCESSVIOLATION    (-33)
#define PRC_ERR_IO_ERROR           (-34)
#define PRC_ERR_BAD_INPUT_PARAMS   (-35)
#define PRC_ERR_BAD_OUTPUT_PARAMS  (-36)
#define PRC_ERR_ELEVATION_REQUIRED (-37)
#define PRC_ERR_CRITICAL           (-40)
#define PRC_ERR_NOROUTETOSERVER    (-41)
#define PRC_ERR_REBOOTREQUIRED     (-42)
#define PRC_ERR_SCRIPTING          (-50)
#define PRC_ERR_LEGACYSERVER       (-80001)
#define PRC_ERR_LEGACYAGENT        (-80002)

#endif
