/* The C interface of Quillet format plug-ins.

   A format plug-in is a shared library (".so") that adds one image or animation format to the editor. It
   is loaded only from the install's plug-in folder (<data folder>/plugins) and from the user's data folder
   (<XDG data home>/Ostrel/Quillet 6/plugins); a library or folder that another user (or a group) may write
   is skipped, and so is a symbolic link. Every function below is exported by name with C linkage and the
   platform's default calling convention; all of them are required. A library lacking one is not used.

   Conventions:
   - Texts are zero-terminated 8-bit strings owned by the plug-in; they stay valid until the next call.
   - Booleans are one byte (qpl_bool): 0 false, anything else true.
   - Pixel blocks hold one byte per pixel, top row first, rows exactly as long as the picture is wide.
   - Palettes are 768 bytes: red, green, blue of entries 0 to 255. Alpha tables are 256 bytes: the alpha
     level of each alpha index.

   Calls form a sequence on one current file: qpl setFilename, then either
     loadBasicData, the getters, loadNextImage once per frame, finishProcessing
   or
     beginWrite, writeNextImage once per frame, finishProcessing.

   Reading buffers: after loadBasicData, getWidth and getHeight fix the size of every frame. The editor
   checks that size (1 to 32768 each way) and hands loadNextImage blocks of exactly width × height bytes,
   a 768-byte palette buffer and, when it wants alpha, a width × height alpha block and a 256-byte alpha
   table. The plug-in must not write more than that; the editor copies the result into its frames,
   clipped to their size. Any of the buffers may be NULL, meaning "not wanted".

   initialize is called once after loading, with the user-interface language ("en" by default); the
   plug-in answers its interface version (QUILLET_PLUGIN_VERSION; 0 is also accepted, higher values are
   refused) and whether it is an animation format. Progress goes through the callback given to
   setProgressCallback: a positive percentage shows it, 0 or less ends it.

   getErrorMessage returns the message of the last failure (shown to the user as it is), or NULL when the
   last call succeeded. */
#ifndef QUILLET_FORMAT_PLUGIN_H
#define QUILLET_FORMAT_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUILLET_PLUGIN_VERSION 1

typedef uint8_t qpl_bool;
typedef void (*qpl_progress_callback)(int32_t percent);

/* The exports, by name, and their types. */
typedef qpl_bool (*qpl_initialize)(const char* language, uint16_t* version, qpl_bool* isAnimation);
typedef void (*qpl_setProgressCallback)(qpl_progress_callback callback);
typedef const char* (*qpl_getErrorMessage)(void);
typedef const char* (*qpl_getFileTypeId)(void);       /* the format's key: short, lower case */
typedef qpl_bool (*qpl_isReadSupported)(void);
typedef qpl_bool (*qpl_isWriteSupported)(void);
typedef const char* (*qpl_getFileBoxDescription)(void); /* the text of the file dialogs */
typedef const char* (*qpl_getFileExtension)(void);     /* without the dot */
typedef void (*qpl_setFilename)(const char* fileName);
typedef qpl_bool (*qpl_canHandle)(void);               /* whether the file named last is of this format */
typedef qpl_bool (*qpl_loadBasicData)(void);           /* reads the header of the file named last */
typedef int32_t (*qpl_getWidth)(void);                 /* -1 on failure */
typedef int32_t (*qpl_getHeight)(void);                /* -1 on failure */
typedef int32_t (*qpl_getImageCount)(void);
typedef qpl_bool (*qpl_canExtractPalette)(void);
typedef const uint8_t* (*qpl_getRgbPalette)(void);     /* 768 bytes */
typedef int32_t (*qpl_getTransparentColor)(void);      /* -1 for none */
typedef qpl_bool (*qpl_isAlphaEnabled)(void);
typedef qpl_bool (*qpl_loadNextImage)(uint8_t* pixels, uint8_t* palette, uint8_t* alphaPixels,
                                      uint8_t* alphaTable, uint16_t* delay);
typedef qpl_bool (*qpl_beginWrite)(int32_t width, int32_t height, int32_t transparentColor, qpl_bool hasAlpha,
                                   int32_t frameCount);
typedef qpl_bool (*qpl_writeNextImage)(const uint8_t* pixels, const uint8_t* palette, const uint8_t* alphaPixels,
                                       const uint8_t* alphaTable, uint16_t delay);
typedef void (*qpl_finishProcessing)(void);

#ifdef __cplusplus
}
#endif

#endif
