/* A format plug-in for the loader's tests, in plain C against the published header. One source, built
   in several variants by compile definitions:
     PLUGIN_KEY, PLUGIN_DESCRIPTION, PLUGIN_EXTENSION  what the registry shows
     PLUGIN_ANIMATION    1: an animation format, 0: an image format
     PLUGIN_VERSION      the interface version it reports
     PLUGIN_FAIL_FRAME   reading fails on this frame (1-based; 0 never)
     PLUGIN_OMIT_FINISH  leaves out the finishProcessing export
     PLUGIN_OVERSIZE     reports a width beyond what a frame can hold
   Its files: "QTPF", width, height, frames (16-bit little-endian), alpha flag (1 byte); per frame a 16-bit
   delay, 768 palette bytes, width × height indexes, and with alpha 256 levels and width × height alpha
   indexes. */
#include "formats/quillet_format_plugin.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef PLUGIN_FAIL_FRAME
/* With 0, the check in loadNextImage never fires. */
#define PLUGIN_FAIL_FRAME 0
#endif
#ifndef PLUGIN_OMIT_FINISH
#define PLUGIN_OMIT_FINISH 0
#endif
#ifndef PLUGIN_OVERSIZE
#define PLUGIN_OVERSIZE 0
#endif

/* Keeps the entry points exported even when the library is built with hidden visibility by
   default. */
#define EXPORT __attribute__((visibility("default")))

/* All state is global, so the library handles one file at a time. setFilename sets the name,
   loadBasicData or beginWrite opens the file, the next-image calls walk it, and finishProcessing
   closes it. */
static char fileName[4096];
static const char* error;
static FILE* file;
static int width, height, frames, alpha, framesDone;
static uint8_t palette[768];
static qpl_progress_callback progress;

/* Reads a little-endian 16-bit value, so the bytes 0x06 0x00 give 6. It returns -1 when either
   byte is missing, which the callers treat as damage. */
static int U16(FILE* f) {
    int lo = fgetc(f), hi = fgetc(f);
    return lo < 0 || hi < 0 ? -1 : lo | hi << 8;
}
/* Keeps only the low 16 bits, so a value of 70000 is stored as 4464. */
static void Put16(FILE* f, int v) {
    fputc(v & 0xFF, f);
    fputc((v >> 8) & 0xFF, f);
}

EXPORT qpl_bool initialize(const char* language, uint16_t* version, qpl_bool* isAnimation) {
    (void)language;
    *version = PLUGIN_VERSION;
    *isAnimation = PLUGIN_ANIMATION;
    return 1;
}
EXPORT void setProgressCallback(qpl_progress_callback callback) { progress = callback; }
EXPORT const char* getErrorMessage(void) { return error; }
EXPORT const char* getFileTypeId(void) { return PLUGIN_KEY; }
EXPORT qpl_bool isReadSupported(void) { return 1; }
EXPORT qpl_bool isWriteSupported(void) { return 1; }
EXPORT const char* getFileBoxDescription(void) { return PLUGIN_DESCRIPTION; }
EXPORT const char* getFileExtension(void) { return PLUGIN_EXTENSION; }
EXPORT void setFilename(const char* name) {
    /* The error is cleared so a message from the previous file does not carry over. */
    strncpy(fileName, name, sizeof fileName - 1);
    error = NULL;
}
/* Uses a separate handle and checks only the four magic bytes. Every variant built from this
   source therefore accepts every "QTPF" file. */
EXPORT qpl_bool canHandle(void) {
    char magic[4] = {0};
    FILE* f = fopen(fileName, "rb");
    if (!f) return 0;
    size_t n = fread(magic, 1, 4, f);
    fclose(f);
    return n == 4 && memcmp(magic, "QTPF", 4) == 0;
}
EXPORT qpl_bool loadBasicData(void) {
    char magic[4];
    /* A file left open from an earlier call is closed before reopening. The frame counter restarts
       so the frames can be read again. */
    if (file) fclose(file);
    file = fopen(fileName, "rb");
    framesDone = 0;
    if (!file || fread(magic, 1, 4, file) != 4 || memcmp(magic, "QTPF", 4) != 0) {
        error = "Not a test plug-in file!";
        return 0;
    }
    width = U16(file);
    height = U16(file);
    frames = U16(file);
    /* Only a byte of exactly 1 turns alpha on. A missing byte, read as -1, leaves it off. */
    alpha = fgetc(file) == 1;
    /* A width or height of 0 or -1 (end of file) is refused. Zero frames are allowed. */
    if (width <= 0 || height <= 0 || frames < 0) {
        error = "Damaged test plug-in file!";
        return 0;
    }
    error = NULL;
    return 1;
}
/* The oversize variant reports 40000 whatever the file says. Height and frame count still come
   from the file. */
EXPORT int32_t getWidth(void) { return PLUGIN_OVERSIZE ? 40000 : width; }
EXPORT int32_t getHeight(void) { return height; }
EXPORT int32_t getImageCount(void) { return frames; }
EXPORT qpl_bool canExtractPalette(void) { return 1; }
/* This static buffer holds the palette of the most recently read frame. */
EXPORT const uint8_t* getRgbPalette(void) { return palette; }
EXPORT int32_t getTransparentColor(void) { return -1; }
EXPORT qpl_bool isAlphaEnabled(void) { return (qpl_bool)alpha; }

EXPORT qpl_bool loadNextImage(uint8_t* pixels, uint8_t* rgb, uint8_t* alphaPixels, uint8_t* alphaTable,
                              uint16_t* delay) {
    uint8_t table[256];
    size_t area = (size_t)width * (size_t)height;
    uint8_t* scratch;
    int d;
    if (!file || framesDone >= frames) {
        error = "No more frames!";
        return 0;
    }
    /* The failing variant stops before reading any data for its frame, so the frames before it
       have already been delivered. The message is fixed and does not depend on which frame failed. */
    if (PLUGIN_FAIL_FRAME && framesDone + 1 == PLUGIN_FAIL_FRAME) {
        error = "Frame 3 is damaged!";
        return 0;
    }
    d = U16(file);
    scratch = (uint8_t*)malloc(area);
    /* Pixels go to scratch first, so a short read hands nothing to the caller. Every failing path
       frees scratch. */
    if (d < 0 || fread(palette, 1, 768, file) != 768 || !scratch || fread(scratch, 1, area, file) != area) {
        free(scratch);
        error = "Damaged test plug-in file!";
        return 0;
    }
    if (pixels) memcpy(pixels, scratch, area);
    if (rgb) memcpy(rgb, palette, 768);
    /* The alpha block is read even when the caller passes no buffers for it, which keeps the
       position in step for the next frame. */
    if (alpha) {
        if (fread(table, 1, 256, file) != 256 || fread(scratch, 1, area, file) != area) {
            free(scratch);
            error = "Damaged test plug-in file!";
            return 0;
        }
        if (alphaTable) memcpy(alphaTable, table, 256);
        if (alphaPixels) memcpy(alphaPixels, scratch, area);
    }
    free(scratch);
    *delay = (uint16_t)d;
    ++framesDone;
    /* Reports whole percent. Frame 2 of 5 gives 2*100/5 = 40, and the guard avoids dividing by
       zero frames. */
    if (progress) progress(framesDone * 100 / (frames ? frames : 1));
    error = NULL;
    return 1;
}

EXPORT qpl_bool beginWrite(int32_t w, int32_t h, int32_t transparentColor, qpl_bool hasAlpha, int32_t count) {
    (void)transparentColor;
    if (file) fclose(file);
    file = fopen(fileName, "wb");
    if (!file) {
        error = "Cannot create the file!";
        return 0;
    }
    /* writeNextImage uses the stored width, height and alpha to size each frame. The frame count
       is only written to the header. */
    width = w;
    height = h;
    alpha = hasAlpha != 0;
    fwrite("QTPF", 1, 4, file);
    Put16(file, w);
    Put16(file, h);
    Put16(file, count);
    fputc(alpha, file);
    error = NULL;
    return 1;
}

EXPORT qpl_bool writeNextImage(const uint8_t* pixels, const uint8_t* rgb, const uint8_t* alphaPixels,
                               const uint8_t* alphaTable, uint16_t delay) {
    size_t area = (size_t)width * (size_t)height;
    if (!file) {
        error = "Nothing begun!";
        return 0;
    }
    Put16(file, delay);
    /* Writes in the same order loadNextImage reads: delay, 768 palette bytes, indexes, then with
       alpha 256 levels and the alpha indexes. */
    fwrite(rgb, 1, 768, file);
    fwrite(pixels, 1, area, file);
    if (alpha) {
        fwrite(alphaTable, 1, 256, file);
        fwrite(alphaPixels, 1, area, file);
    }
    return 1;
}

#if !PLUGIN_OMIT_FINISH
/* Nulling the handle lets the next open begin fresh. When this export is left out, the loader
   refuses the library as an invalid plug-in. */
EXPORT void finishProcessing(void) {
    if (file) fclose(file);
    file = NULL;
}
#endif
