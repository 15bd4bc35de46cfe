// INT 21h from 16-bit code.  The program is a .COM: CS, DS, ES and SS
// are its one segment, so near pointers are DOS offsets as they stand.
#include "dos.h"

#include <stddef.h>

// The start: 32-bit registers hold 16-bit offsets, so the upper half of
// ESP must be clear before C++ code runs.
asm(".section .startup, \"ax\"\n"
    ".globl _start\n"
    "_start:\n"
    "\tcld\n"
    "\tmovzwl %sp, %esp\n"
    "\tjmp Program_Start\n"
    ".text\n");

struct Regs {
	uint16_t ax, bx, cx, dx, si, di;
};

// Calls INT 21h; 1 when DOS set the carry flag (an error in AX).
static int Int21(Regs *r)
{
	uint16_t ax = r->ax, bx = r->bx, cx = r->cx, dx = r->dx, si = r->si, di = r->di;
	uint8_t nCarry;

	asm volatile("int $0x21\n\tsetc %6"
		     : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si), "+D"(di), "=qm"(nCarry)
		     :
		     : "memory", "cc");
	r->ax = ax, r->bx = bx, r->cx = cx, r->dx = dx, r->si = si, r->di = di;
	return nCarry;
}

static uint16_t Offset(const void *p)
{
	return (uint16_t)(uintptr_t)p;
}

extern "C" void Int21_Exit(int nStatus)
{
	Regs r = {(uint16_t)(0x4C00 | (nStatus & 0xFF)), 0, 0, 0, 0, 0};
	Int21(&r);
	for (;;)
		;
}

extern "C" void Int21_Shrink(void)
{
	Regs r = {0x4A00, 0x1000, 0, 0, 0, 0};  // ES is the PSP's segment
	Int21(&r);
}

extern "C" void Far_Copy(uint16_t nSegment, char *pTo, unsigned nCount)
{
	uint16_t si = 0, di = Offset(pTo), cx = (uint16_t)nCount;

	asm volatile("pushl %%ds\n\tmov %3, %%ds\n\trep movsb\n\tpopl %%ds"
		     : "+S"(si), "+D"(di), "+c"(cx)
		     : "r"(nSegment)
		     : "memory");
}

// The date read on both sides of the time, so that a start at midnight
// does not get the new day's date with the old day's time.
extern "C" void Int21_Read_Clock(Wall_Clock *pClock)
{
	Regs Date, Time, Again;

	do {
		Date = Regs{0x2A00, 0, 0, 0, 0, 0};
		Int21(&Date);
		Time = Regs{0x2C00, 0, 0, 0, 0, 0};
		Int21(&Time);
		Again = Regs{0x2A00, 0, 0, 0, 0, 0};
		Int21(&Again);
	} while (Again.dx != Date.dx || Again.cx != Date.cx);
	pClock->nYear = Date.cx;
	pClock->nMonth = Date.dx >> 8;
	pClock->nDay = Date.dx & 0xFF;
	pClock->nHour = Time.cx >> 8;
	pClock->nMinute = Time.cx & 0xFF;
	pClock->nSecond = Time.dx >> 8;
}

int Int21_Open(const char *pszName, int nCreate)
{
	// Read and write, others may read and write too (DOS 3 sharing).
	Regs r = {(uint16_t)(nCreate ? 0x3C00 : 0x3D42), 0, 0, Offset(pszName), 0, 0};
	return Int21(&r) ? -(int)r.ax : r.ax;
}

int Int21_Close(int nHandle)
{
	Regs r = {0x3E00, (uint16_t)nHandle, 0, 0, 0, 0};
	return Int21(&r) ? -1 : 0;
}

int32_t Int21_Seek(int nHandle, int32_t nOffset, int nWhence)
{
	Regs r = {(uint16_t)(0x4200 | nWhence), (uint16_t)nHandle, (uint16_t)((uint32_t)nOffset >> 16),
	    (uint16_t)nOffset, 0, 0};
	if (Int21(&r))
		return -1;
	return (int32_t)(((uint32_t)r.dx << 16) | r.ax);
}

int Int21_Read(int nHandle, void *pBuffer, unsigned nCount)
{
	Regs r = {0x3F00, (uint16_t)nHandle, (uint16_t)nCount, Offset(pBuffer), 0, 0};
	return Int21(&r) ? -1 : r.ax;
}

int Int21_Write(int nHandle, const void *pBuffer, unsigned nCount)
{
	Regs r = {0x4000, (uint16_t)nHandle, (uint16_t)nCount, Offset(pBuffer), 0, 0};
	return Int21(&r) ? -1 : r.ax;
}

int Int21_Lock(int nHandle, uint32_t nOffset, uint32_t nLength, int nUnlock)
{
	Regs r = {(uint16_t)(0x5C00 | (nUnlock ? 1 : 0)), (uint16_t)nHandle, (uint16_t)(nOffset >> 16),
	    (uint16_t)nOffset, (uint16_t)(nLength >> 16), (uint16_t)nLength};
	return Int21(&r) ? r.ax : 0;
}

int Int21_Commit(int nHandle)
{
	Regs r = {0x6800, (uint16_t)nHandle, 0, 0, 0, 0};
	return Int21(&r) ? r.ax : 0;
}

int Int21_Duplicate(int nHandle)
{
	Regs r = {0x4500, (uint16_t)nHandle, 0, 0, 0, 0};
	return Int21(&r) ? -1 : r.ax;
}

void Wait_Tick(void)
{
	Regs First = {0x2C00, 0, 0, 0, 0, 0}, Now;
	Int21(&First);
	do {
		Now = Regs{0x2C00, 0, 0, 0, 0, 0};
		Int21(&Now);
	} while (Now.dx == First.dx && Now.cx == First.cx);
}

// EXEC's parameter block: the environment (0: ours), the command tail
// and the two FCBs, as far pointers into our segment.
struct Exec_Block {
	uint16_t nEnvironment;
	uint16_t nTail, nTail_Segment;
	uint16_t nFcb1, nFcb1_Segment;
	uint16_t nFcb2, nFcb2_Segment;
} __attribute__((packed));

static uint32_t Saved_Esp;

int Int21_Exec(const char *pszProgram, const char *pszTail)
{
	static Exec_Block Block;
	uint16_t nSegment, ax = 0x4B00, bx = Offset(&Block), dx = Offset(pszProgram);
	uint8_t nCarry;

	asm volatile("mov %%ds, %0"
		     : "=r"(nSegment));
	Block.nEnvironment = 0;
	Block.nTail = Offset(pszTail);
	Block.nFcb1 = 0x5C;
	Block.nFcb2 = 0x6C;
	Block.nTail_Segment = Block.nFcb1_Segment = Block.nFcb2_Segment = nSegment;
	// DOS 2 lost SS:SP over EXEC: keep them, and every register GCC needs.
	asm volatile("push %%ebp\n\tpushl %%ds\n\tpushl %%es\n\t"
		     "movl %%esp, %%cs:%c[saved]\n\t"
		     "int $0x21\n\t"
		     "mov %%cs, %%bx\n\tmov %%bx, %%ss\n\t"
		     "movl %%cs:%c[saved], %%esp\n\t"
		     "setc %%bl\n\t"
		     "popl %%es\n\tpopl %%ds\n\tpop %%ebp"
		     : "+a"(ax), "+b"(bx), "+d"(dx)
		     : [saved] "i"(&Saved_Esp)
		     : "ecx", "esi", "edi", "memory", "cc");
	nCarry = (uint8_t)bx;
	return nCarry ? -1 : 0;
}
