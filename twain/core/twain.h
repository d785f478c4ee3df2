// TWAIN 1.x definitions: the types, structures, codes and messages of the
// published standard that the data source and its test application speak.
//
// Structures are packed on 2 bytes, as the standard lays them out; the sizes
// are checked at the end of this file for 32-bit and 64-bit builds alike
// (TW_IDENTITY is 156 bytes in both). Pointer-sized members (handles and
// memory references) make a few structures grow in 64-bit builds, as in
// every 64-bit TWAIN build.
//
// Portable: no Windows header. On Windows the entry points use the standard's
// calling convention (stdcall, "PASCAL"); elsewhere the default one.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// Fixes the binary interface between an application, the source manager and a source. A call names
// its operation by a triplet of data group, data argument type and message, and passes a pointer
// to the structure that belongs to the data argument type. The answer is a TWRC_ code; after
// TWRC_FAILURE the reason, a TWCC_ code, is fetched with a separate DAT_STATUS call. Separately
// built modules share these values and layouts, so changing one breaks calls between them. In
// 32-bit Windows builds the called function removes its arguments from the stack, so a mismatched
// convention would corrupt it.
#define TW_CALLINGSTYLE __stdcall
#else
#define TW_CALLINGSTYLE
#endif

// ---------------------------------------------------------------------------
// Basic types
// ---------------------------------------------------------------------------
typedef char TW_STR32[34];
typedef char TW_STR64[66];
typedef char TW_STR128[130];
// 255 characters and a terminator. Unlike the shorter string types, whose arrays are two bytes
// longer than their number, this one adds a single byte.
typedef char TW_STR255[256];

typedef int8_t TW_INT8;
typedef int16_t TW_INT16;
typedef int32_t TW_INT32;
typedef uint8_t TW_UINT8;
typedef uint16_t TW_UINT16;
typedef uint32_t TW_UINT32;
// Two bytes wide, unlike the C++ bool or the four-byte Windows BOOL; putting either in its place
// would shift the fields that follow it.
typedef uint16_t TW_BOOL;
typedef void* TW_HANDLE;
typedef void* TW_MEMREF;
typedef TW_UINT8* pTW_UINT8;
typedef TW_UINT16* pTW_UINT16;
typedef TW_UINT32* pTW_UINT32;

#pragma pack(push, 2)

// Fixed point: Whole + Frac / 65536.
typedef struct {
  // Signed, while Frac is unsigned and always adds upwards. So 8.5 is Whole 8 with Frac 32768, but
  // -1.25 is Whole -2 with Frac 49152, since -2 + 0.75 = -1.25.
  TW_INT16 Whole;
  TW_UINT16 Frac;
} TW_FIX32, *pTW_FIX32;

// Holds the four edges, not a size: the width is Right - Left and the height Bottom - Top.
typedef struct {
  TW_FIX32 Left;
  TW_FIX32 Top;
  TW_FIX32 Right;
  TW_FIX32 Bottom;
} TW_FRAME, *pTW_FRAME;

typedef struct {
  TW_UINT16 MajorNum;
  TW_UINT16 MinorNum;
  TW_UINT16 Language;  // TWLG_...
  TW_UINT16 Country;   // TWCY_...
  TW_STR32 Info;
} TW_VERSION, *pTW_VERSION;

// Offsets follow from the packing: 4 bytes of Id and 42 of Version put ProtocolMajor at 46 and
// SupportedGroups at 50. Three names of 34 bytes from offset 54 then end at 156.
typedef struct {
  TW_UINT32 Id;  // assigned by the source manager
  TW_VERSION Version;
  TW_UINT16 ProtocolMajor;
  TW_UINT16 ProtocolMinor;
  TW_UINT32 SupportedGroups;  // DG_... bits
  TW_STR32 Manufacturer;
  TW_STR32 ProductFamily;
  TW_STR32 ProductName;
} TW_IDENTITY, *pTW_IDENTITY;

// Capability containers. The item lists run past the declared single element.
typedef struct {
  TW_UINT16 Cap;
  // Tells which container structure the handle's memory holds, so it must be read before that
  // memory is cast to one.
  TW_UINT16 ConType;     // TWON_...
  TW_HANDLE hContainer;  // global memory handle of the container
} TW_CAPABILITY, *pTW_CAPABILITY;

typedef struct {
  TW_UINT16 ItemType;
  // Four bytes at offset 2, whatever ItemType says; a narrower value such as a TW_BOOL uses only
  // part of them. Without the packing the field would start at offset 4.
  TW_UINT32 Item;
} TW_ONEVALUE, *pTW_ONEVALUE;

// Size a container from the offset of ItemList, 6, and not from sizeof, which is 8 because of the
// one declared byte and its padding. Three TW_UINT16 items need 6 + 3 * 2 = 12 bytes.
typedef struct {
  TW_UINT16 ItemType;
  TW_UINT32 NumItems;
  TW_UINT8 ItemList[1];
} TW_ARRAY, *pTW_ARRAY;

// CurrentIndex and DefaultIndex are zero-based positions in ItemList, not values, so each has to
// be below NumItems. The items start at offset 14: four TW_UINT16 items make 14 + 4 * 2 = 22
// bytes.
typedef struct {
  TW_UINT16 ItemType;
  TW_UINT32 NumItems;
  TW_UINT32 CurrentIndex;
  TW_UINT32 DefaultIndex;
  TW_UINT8 ItemList[1];
} TW_ENUMERATION, *pTW_ENUMERATION;

// ItemType governs all five values. For TWTY_FIX32 each field holds the four bytes of a TW_FIX32,
// so it must be reinterpreted, not converted as an integer.
typedef struct {
  TW_UINT16 ItemType;
  TW_UINT32 MinValue;
  TW_UINT32 MaxValue;
  TW_UINT32 StepSize;
  TW_UINT32 DefaultValue;
  TW_UINT32 CurrentValue;
} TW_RANGE, *pTW_RANGE;

// Control structures.
typedef struct {
  TW_MEMREF pEvent;     // the host's MSG
  TW_UINT16 TWMessage;  // MSG_... answered by the source
} TW_EVENT, *pTW_EVENT;

typedef struct {
  TW_UINT16 ConditionCode;  // TWCC_...
  TW_UINT16 Reserved;
} TW_STATUS, *pTW_STATUS;

typedef struct {
  TW_UINT16 Count;
  // Two names for the same four bytes, so writing one changes the other. As the union is a member
  // of its own, an initializer needs inner braces, as in {1, {0}}.
  union {
    TW_UINT32 EOJ;
    TW_UINT32 Reserved;
  };
} TW_PENDINGXFERS, *pTW_PENDINGXFERS;

typedef struct {
  // Chooses the path through enabling: non-zero shows the dialog, zero starts the scan without it.
  TW_BOOL ShowUI;
  TW_BOOL ModalUI;
  TW_HANDLE hParent;  // the application's window
} TW_USERINTERFACE, *pTW_USERINTERFACE;

// Image set-up and transfer structures.
typedef struct {
  // The three sizes are in bytes, with Preferred lying between the other two.
  TW_UINT32 MinBufSize;
  TW_UINT32 MaxBufSize;
  TW_UINT32 Preferred;
} TW_SETUPMEMXFER, *pTW_SETUPMEMXFER;

typedef struct {
  TW_STR255 FileName;
  TW_UINT16 Format;  // TWFF_...
  TW_INT16 VRefNum;
} TW_SETUPFILEXFER, *pTW_SETUPFILEXFER;

typedef struct {
  TW_FIX32 XResolution;
  TW_FIX32 YResolution;
  TW_INT32 ImageWidth;
  TW_INT32 ImageLength;
  TW_INT16 SamplesPerPixel;
  // Eight fixed slots, of which the first SamplesPerPixel count. A 24-bit colour image has
  // SamplesPerPixel 3, the entries 8, 8, 8 and BitsPerPixel 24.
  TW_INT16 BitsPerSample[8];
  TW_INT16 BitsPerPixel;
  TW_BOOL Planar;
  TW_INT16 PixelType;    // TWPT_...
  TW_UINT16 Compression; // TWCP_...
} TW_IMAGEINFO, *pTW_IMAGEINFO;

typedef struct {
  TW_FRAME Frame;
  TW_UINT32 DocumentNumber;
  TW_UINT32 PageNumber;
  TW_UINT32 FrameNumber;
} TW_IMAGELAYOUT, *pTW_IMAGELAYOUT;

typedef struct {
  // Combines one owner bit with one form bit: TWMF_APPOWNS | TWMF_POINTER, 0x0009, is memory of
  // the application passed as a plain pointer. With TWMF_HANDLE, TheMem is a handle and must be
  // locked before use.
  TW_UINT32 Flags;  // TWMF_...
  TW_UINT32 Length;
  TW_MEMREF TheMem;
} TW_MEMORY, *pTW_MEMORY;

// Describes one strip or tile of the image. Compression and six 32-bit fields take 26 bytes, and
// Memory follows directly, making 38 bytes in 32-bit builds and 42 in 64-bit ones.
typedef struct {
  TW_UINT16 Compression;
  // The distance between rows in the buffer, including padding, so rows are stepped by this and
  // not by a width computed from Columns.
  TW_UINT32 BytesPerRow;
  TW_UINT32 Columns;
  TW_UINT32 Rows;
  TW_UINT32 XOffset;
  TW_UINT32 YOffset;
  TW_UINT32 BytesWritten;
  TW_MEMORY Memory;
} TW_IMAGEMEMXFER, *pTW_IMAGEMEMXFER;

typedef struct {
  TW_UINT8 Index;
  TW_UINT8 Channel1;
  TW_UINT8 Channel2;
  TW_UINT8 Channel3;
} TW_ELEMENT8, *pTW_ELEMENT8;

typedef struct {
  // The number of entries in use, at most 256. The structure keeps its full 4 + 256 * 4 = 1028
  // bytes even for a small palette.
  TW_UINT16 NumColors;
  TW_UINT16 PaletteType;  // TWPA_...
  TW_ELEMENT8 Colors[256];
} TW_PALETTE8, *pTW_PALETTE8;

#pragma pack(pop)

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------
// The source's entry, exported as "DS_Entry".
typedef TW_UINT16(TW_CALLINGSTYLE* DSENTRYPROC)(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT,
                                               TW_UINT16 MSG, TW_MEMREF pData);
// The source manager's entry, "DSM_Entry".
typedef TW_UINT16(TW_CALLINGSTYLE* DSMENTRYPROC)(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG,
                                                TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData);

// ---------------------------------------------------------------------------
// Data groups
// ---------------------------------------------------------------------------
#define DG_CONTROL 0x0001
// The groups are single bits, so an identity can offer several at once, as in DG_CONTROL |
// DG_IMAGE, while a call names just one.
#define DG_IMAGE 0x0002
#define DG_AUDIO 0x0004

// ---------------------------------------------------------------------------
// Data argument types
// ---------------------------------------------------------------------------
#define DAT_NULL 0x0000
#define DAT_CAPABILITY 0x0001
#define DAT_EVENT 0x0002
#define DAT_IDENTITY 0x0003
#define DAT_PARENT 0x0004
#define DAT_PENDINGXFERS 0x0005
#define DAT_SETUPMEMXFER 0x0006
#define DAT_SETUPFILEXFER 0x0007
#define DAT_STATUS 0x0008
#define DAT_USERINTERFACE 0x0009
#define DAT_XFERGROUP 0x000a
#define DAT_TWUNKIDENTITY 0x000b
#define DAT_CUSTOMDSDATA 0x000c
#define DAT_DEVICEEVENT 0x000d
#define DAT_FILESYSTEM 0x000e
#define DAT_PASSTHRU 0x000f
// From here the codes belong to the image group and go with DG_IMAGE; those below 0x0100 go with
// DG_CONTROL.
#define DAT_IMAGEINFO 0x0101
#define DAT_IMAGELAYOUT 0x0102
#define DAT_IMAGEMEMXFER 0x0103
#define DAT_IMAGENATIVEXFER 0x0104
#define DAT_IMAGEFILEXFER 0x0105
#define DAT_CIECOLOR 0x0106
#define DAT_GRAYRESPONSE 0x0107
#define DAT_RGBRESPONSE 0x0108
#define DAT_JPEGCOMPRESSION 0x0109
#define DAT_PALETTE8 0x010a
#define DAT_EXTIMAGEINFO 0x010b
#define DAT_CUSTOMBASE 0x8000

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------
#define MSG_NULL 0x0000
#define MSG_GET 0x0001
#define MSG_GETCURRENT 0x0002
#define MSG_GETDEFAULT 0x0003
#define MSG_GETFIRST 0x0004
#define MSG_GETNEXT 0x0005
#define MSG_SET 0x0006
#define MSG_RESET 0x0007
#define MSG_QUERYSUPPORT 0x0008
// The messages from here to MSG_DEVICEEVENT travel the other way, from the source to the
// application, so they go through the manager's entry, with DAT_NULL.
#define MSG_XFERREADY 0x0101
#define MSG_CLOSEDSREQ 0x0102
#define MSG_CLOSEDSOK 0x0103
#define MSG_DEVICEEVENT 0x0104
#define MSG_CHECKSTATUS 0x0201
#define MSG_OPENDSM 0x0301
#define MSG_CLOSEDSM 0x0302
#define MSG_OPENDS 0x0401
#define MSG_CLOSEDS 0x0402
#define MSG_USERSELECT 0x0403
#define MSG_DISABLEDS 0x0501
#define MSG_ENABLEDS 0x0502
#define MSG_ENABLEDSUIONLY 0x0503
#define MSG_PROCESSEVENT 0x0601
#define MSG_ENDXFER 0x0701
// Codes from here up are left to vendors, so the same number can mean different things in
// different sources.
#define MSG_CUSTOMBASE 0x8000

// ---------------------------------------------------------------------------
// Return codes
// ---------------------------------------------------------------------------
#define TWRC_SUCCESS 0
// Only says that the call failed. The stored condition code has to be read before a later failure
// replaces it.
#define TWRC_FAILURE 1
#define TWRC_CHECKSTATUS 2
#define TWRC_CANCEL 3
// This and TWRC_NOTDSEVENT answer MSG_PROCESSEVENT: the first says that the source took the event,
// the second that the application must handle it itself.
#define TWRC_DSEVENT 4
#define TWRC_NOTDSEVENT 5
// The normal end of an image transfer, so a caller that tests for TWRC_SUCCESS alone would take a
// finished image for an error.
#define TWRC_XFERDONE 6
#define TWRC_ENDOFLIST 7
#define TWRC_INFONOTSUPPORTED 8
#define TWRC_DATANOTAVAILABLE 9

// ---------------------------------------------------------------------------
// Condition codes
// ---------------------------------------------------------------------------
#define TWCC_SUCCESS 0
#define TWCC_BUMMER 1
#define TWCC_LOWMEMORY 2
#define TWCC_NODS 3
#define TWCC_MAXCONNECTIONS 4
#define TWCC_OPERATIONERROR 5
#define TWCC_BADCAP 6
// The numbering jumps from 6 to 9, so a table of messages can't be indexed by counting the names.
#define TWCC_BADPROTOCOL 9
#define TWCC_BADVALUE 10
#define TWCC_SEQERROR 11
#define TWCC_BADDEST 12
#define TWCC_CAPUNSUPPORTED 13
#define TWCC_CAPBADOPERATION 14
#define TWCC_CAPSEQERROR 15
#define TWCC_DENIED 16
#define TWCC_FILEEXISTS 17
#define TWCC_FILENOTFOUND 18
#define TWCC_NOTEMPTY 19
#define TWCC_PAPERJAM 20
#define TWCC_PAPERDOUBLEFEED 21
#define TWCC_FILEWRITEERROR 22
#define TWCC_CHECKDEVICEONLINE 23

// ---------------------------------------------------------------------------
// Containers, item types and capability operations
// ---------------------------------------------------------------------------
#define TWON_ARRAY 3
#define TWON_ENUMERATION 4
#define TWON_ONEVALUE 5
#define TWON_RANGE 6
#define TWON_DONTCARE8 0xff
// All bits set in the width of the field it is compared with. A 16-bit field holding 0xffff
// doesn't equal TWON_DONTCARE32, so the constant must match the field.
#define TWON_DONTCARE16 0xffff
#define TWON_DONTCARE32 0xffffffffUL

// The item type also gives the step through an ItemList: 1 byte for the 8-bit types, 2 for the
// 16-bit ones and TWTY_BOOL, 4 for the 32-bit ones and TWTY_FIX32, 16 for TWTY_FRAME, and the full
// array length for strings.
#define TWTY_INT8 0x0000
#define TWTY_INT16 0x0001
#define TWTY_INT32 0x0002
#define TWTY_UINT8 0x0003
#define TWTY_UINT16 0x0004
#define TWTY_UINT32 0x0005
#define TWTY_BOOL 0x0006
#define TWTY_FIX32 0x0007
#define TWTY_FRAME 0x0008
#define TWTY_STR32 0x0009
#define TWTY_STR64 0x000a
#define TWTY_STR128 0x000b
#define TWTY_STR255 0x000c

// Bits to be combined, not message numbers: MSG_SET is 6, but support for it is the bit 2. A
// capability that allows all five operations reports 0x001f.
#define TWQC_GET 0x0001
#define TWQC_SET 0x0002
#define TWQC_GETDEFAULT 0x0004
#define TWQC_GETCURRENT 0x0008
#define TWQC_RESET 0x0010

// ---------------------------------------------------------------------------
// Capabilities
// ---------------------------------------------------------------------------
#define CAP_XFERCOUNT 0x0001
#define ICAP_COMPRESSION 0x0100
#define ICAP_PIXELTYPE 0x0101
#define ICAP_UNITS 0x0102
#define ICAP_XFERMECH 0x0103
#define CAP_AUTHOR 0x1000
#define CAP_CAPTION 0x1001
#define CAP_FEEDERENABLED 0x1002
#define CAP_FEEDERLOADED 0x1003
#define CAP_TIMEDATE 0x1004
#define CAP_SUPPORTEDCAPS 0x1005
#define CAP_EXTENDEDCAPS 0x1006
#define CAP_AUTOFEED 0x1007
#define CAP_CLEARPAGE 0x1008
#define CAP_FEEDPAGE 0x1009
#define CAP_REWINDPAGE 0x100a
#define CAP_INDICATORS 0x100b
#define CAP_SUPPORTEDCAPSEXT 0x100c
#define CAP_PAPERDETECTABLE 0x100d
#define CAP_UICONTROLLABLE 0x100e
#define CAP_DEVICEONLINE 0x100f
// The 0x11 block, like 0x0100 to 0x0103, holds image capabilities; the 0x10 block above concerns
// the device and the session. Both blocks are too sparse to loop over by number.
#define ICAP_AUTOBRIGHT 0x1100
#define ICAP_BRIGHTNESS 0x1101
#define ICAP_CONTRAST 0x1103
#define ICAP_CUSTHALFTONE 0x1104
#define ICAP_EXPOSURETIME 0x1105
#define ICAP_FILTER 0x1106
#define ICAP_FLASHUSED 0x1107
#define ICAP_GAMMA 0x1108
#define ICAP_HALFTONES 0x1109
#define ICAP_HIGHLIGHT 0x110a
#define ICAP_IMAGEFILEFORMAT 0x110c
#define ICAP_LAMPSTATE 0x110d
#define ICAP_LIGHTSOURCE 0x110e
#define ICAP_ORIENTATION 0x1110
#define ICAP_PHYSICALWIDTH 0x1111
#define ICAP_PHYSICALHEIGHT 0x1112
#define ICAP_SHADOW 0x1113
#define ICAP_FRAMES 0x1114
#define ICAP_XNATIVERESOLUTION 0x1116
#define ICAP_YNATIVERESOLUTION 0x1117
#define ICAP_XRESOLUTION 0x1118
#define ICAP_YRESOLUTION 0x1119
#define ICAP_MAXFRAMES 0x111a
#define ICAP_TILES 0x111b
#define ICAP_BITORDER 0x111c
#define ICAP_CCITTKFACTOR 0x111d
#define ICAP_LIGHTPATH 0x111e
#define ICAP_PIXELFLAVOR 0x111f
#define ICAP_PLANARCHUNKY 0x1120
#define ICAP_ROTATION 0x1121
#define ICAP_SUPPORTEDSIZES 0x1122
#define ICAP_THRESHOLD 0x1123
#define ICAP_XSCALING 0x1124
#define ICAP_YSCALING 0x1125
#define ICAP_BITORDERCODES 0x1126
#define ICAP_PIXELFLAVORCODES 0x1127
#define ICAP_JPEGPIXELTYPE 0x1128
#define ICAP_TIMEFILL 0x112a
#define ICAP_BITDEPTH 0x112b
#define ICAP_BITDEPTHREDUCTION 0x112c
#define ICAP_UNDEFINEDIMAGESIZE 0x112d
#define ICAP_IMAGEDATASET 0x112e
#define ICAP_EXTIMAGEINFO 0x112f
#define ICAP_MINIMUMHEIGHT 0x1130
#define ICAP_MINIMUMWIDTH 0x1131

// ---------------------------------------------------------------------------
// Capability values
// ---------------------------------------------------------------------------
#define TWPT_BW 0
#define TWPT_GRAY 1
#define TWPT_RGB 2
#define TWPT_PALETTE 3
#define TWPT_CMY 4
#define TWPT_CMYK 5
#define TWPT_YUV 6
#define TWPT_YUVK 7
#define TWPT_CIEXYZ 8

// The chosen mechanism decides which transfer call must follow: DAT_IMAGENATIVEXFER,
// DAT_IMAGEFILEXFER or DAT_IMAGEMEMXFER, in the order of these values.
#define TWSX_NATIVE 0
#define TWSX_FILE 1
#define TWSX_MEMORY 2

#define TWUN_INCHES 0
#define TWUN_CENTIMETERS 1
#define TWUN_PICAS 2
#define TWUN_POINTS 3
#define TWUN_TWIPS 4
#define TWUN_PIXELS 5

#define TWFF_TIFF 0
#define TWFF_PICT 1
#define TWFF_BMP 2
#define TWFF_XBM 3
#define TWFF_JFIF 4

#define TWCP_NONE 0
#define TWCP_PACKBITS 1
#define TWCP_GROUP31D 2
#define TWCP_GROUP31DEOL 3
#define TWCP_GROUP32D 4
#define TWCP_GROUP4 5
#define TWCP_JPEG 6
#define TWCP_LZW 7
#define TWCP_JBIG 8

// Where the first pixel of a packed byte lies: in bit 0 with TWBO_LSBFIRST, in bit 7 with
// TWBO_MSBFIRST. Mixing them up mirrors each group of eight black-and-white pixels.
#define TWBO_LSBFIRST 0
#define TWBO_MSBFIRST 1

// With chocolate a zero pixel is black, with vanilla it is white; taking one for the other gives a
// negative.
#define TWPF_CHOCOLATE 0
#define TWPF_VANILLA 1

// Chunky keeps the samples of a pixel together, RGBRGB; planar stores a whole plane for each
// colour in turn.
#define TWPC_CHUNKY 0
#define TWPC_PLANAR 1

#define TWBR_THRESHOLD 0
#define TWBR_HALFTONE 1
#define TWBR_CUSTHALFTONE 2
#define TWBR_DIFFUSION 3

// The value is the angle divided by 90, so 270 degrees is 3.
#define TWOR_ROT0 0
#define TWOR_ROT90 1
#define TWOR_ROT180 2
#define TWOR_ROT270 3

#define TWSS_NONE 0
#define TWSS_A4LETTER 1
#define TWSS_B5LETTER 2
#define TWSS_USLETTER 3
#define TWSS_USLEGAL 4
#define TWSS_A5 5
#define TWSS_B4 6
#define TWSS_B6 7
#define TWSS_USLEDGER 9
#define TWSS_USEXECUTIVE 10
#define TWSS_A3 11
#define TWSS_B3 12
#define TWSS_A6 13
#define TWSS_C4 14
#define TWSS_C5 15
#define TWSS_C6 16

#define TWPA_RGB 0
#define TWPA_GRAY 1
#define TWPA_CMY 2

// The first three flags say who owns the memory and so has to free it; the last two say how TheMem
// is to be read.
#define TWMF_APPOWNS 0x0001
#define TWMF_DSMOWNS 0x0002
#define TWMF_DSOWNS 0x0004
#define TWMF_POINTER 0x0008
#define TWMF_HANDLE 0x0010

// Identity language and country of the source's own version record.
#define TWLG_ENGLISH 2
#define TWLG_USA 13
#define TWCY_USA 1

// ---------------------------------------------------------------------------
// Layout checks
// ---------------------------------------------------------------------------
static_assert(sizeof(TW_FIX32) == 4);
static_assert(sizeof(TW_FRAME) == 16);
static_assert(sizeof(TW_VERSION) == 42);
static_assert(sizeof(TW_IDENTITY) == 156);
static_assert(offsetof(TW_IDENTITY, ProtocolMajor) == 46);
static_assert(offsetof(TW_IDENTITY, SupportedGroups) == 50);
static_assert(offsetof(TW_IDENTITY, ProductName) == 122);
static_assert(sizeof(TW_ONEVALUE) == 6);
static_assert(sizeof(TW_ARRAY) == 8);
// Together with the size of 8 above, this pins down that items start inside the declared
// structure, before its padding.
static_assert(offsetof(TW_ARRAY, ItemList) == 6);
static_assert(sizeof(TW_ENUMERATION) == 16);
static_assert(offsetof(TW_ENUMERATION, ItemList) == 14);
static_assert(sizeof(TW_RANGE) == 22);
static_assert(sizeof(TW_STATUS) == 4);
static_assert(sizeof(TW_PENDINGXFERS) == 6);
static_assert(sizeof(TW_SETUPMEMXFER) == 12);
static_assert(sizeof(TW_SETUPFILEXFER) == 260);
static_assert(sizeof(TW_IMAGEINFO) == 42);
static_assert(sizeof(TW_IMAGELAYOUT) == 28);
static_assert(sizeof(TW_ELEMENT8) == 4);
static_assert(sizeof(TW_PALETTE8) == 1028);
// The pointer-sized member is kept symbolic, so one check holds for both builds: 8 bytes with
// 4-byte pointers, 12 with 8-byte ones. Natural alignment would give 16 in the second case, so a
// lost packing stops the build.
static_assert(sizeof(TW_CAPABILITY) == 4 + sizeof(void*));
static_assert(offsetof(TW_CAPABILITY, hContainer) == 4);
static_assert(sizeof(TW_EVENT) == sizeof(void*) + 2);
static_assert(sizeof(TW_USERINTERFACE) == 4 + sizeof(void*));
static_assert(offsetof(TW_USERINTERFACE, hParent) == 4);
static_assert(sizeof(TW_MEMORY) == 8 + sizeof(void*));
static_assert(sizeof(TW_IMAGEMEMXFER) == 26 + sizeof(TW_MEMORY));
static_assert(offsetof(TW_IMAGEMEMXFER, Memory) == 26);
