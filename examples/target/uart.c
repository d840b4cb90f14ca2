/* A driver for UART0 of a real memory map. Its receive interrupt handler
   keeps each byte received and echoes it, but waits first until the
   transmit FIFO is empty, polling the flag register: nothing in the
   simulator sets that flag, so a test sets it. */
#define UART0_DR (*(volatile unsigned int *)0x4000C000)
#define UART0_FR (*(volatile unsigned int *)0x4000C018)
#define UART0_MIS (*(volatile unsigned int *)0x4000C040)
#define UART0_ICR (*(volatile unsigned int *)0x4000C044)
#define UART_FR_TXFE 0x80
#define UART_INT_RX 0x10

unsigned char rxBuffer[16];
unsigned int rxCount;

void UART0_IRQHandler(void)
{
    unsigned int status = UART0_MIS;
    if (status & UART_INT_RX) {
        unsigned int byte = UART0_DR & 0xFF;
        rxBuffer[rxCount % 16] = (unsigned char)byte;
        rxCount++;
        while ((UART0_FR & UART_FR_TXFE) == 0) {
        }
        UART0_DR = byte;
    }
    UART0_ICR = status;
}
