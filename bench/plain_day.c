/* The benchmark's reference: the day as a plain C program writes it with stdio, built the same
 * way as marketday: each prompt flushed, so that it is on screen before the answer is waited
 * for, and the answer read a character at a time; each vendor line read by a 50-byte fgets
 * split as strtok splits it, numbers read by atoi, requests lowered by tolower, and every line
 * printed by printf in its own form ("%-50s %s\n" for two columns, "\033[31m%s\033[m\n" in red).
 * On the benchmark's day, fed through a pipe, it prints what marketday prints, byte for byte;
 * it knows none of marketday's notes, and none of its checks on the input. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct vendor_info {
    char name[20];
    char item[16];
    int inventory;
    int price;
    int income;
    int duplicate;
};

static struct vendor_info vendors[20];
static int vendor_count;

static int getstr(char *buffer, int limit)
{
    int stored = 0;
    int c;
    while ((c = getchar()) != EOF && c != '\n')
        if (stored < limit)
            buffer[stored++] = (char)c;
    buffer[stored] = '\0';
    return c == EOF && stored == 0 ? -1 : stored;
}

/* Shows `prompt`, and reads the answer once it is on screen. */
static int ask(const char *prompt, char *buffer, int limit)
{
    fputs(prompt, stdout);
    fflush(stdout);
    return getstr(buffer, limit);
}

static void strnlower(char *text, int n)
{
    for (int i = 0; i < n; i++)
        text[i] = (char)tolower((unsigned char)text[i]);
}

static void load_vendors(FILE *file)
{
    char line[50];
    while (vendor_count < 20 && fgets(line, sizeof line, file) != NULL) {
        char *name = strtok(line, " ");
        char *item = strtok(NULL, " ");
        char *stock = strtok(NULL, " ");
        char *price = strtok(NULL, " ");
        if (price == NULL || strlen(name) > 19 || strlen(item) > 15)
            continue;
        struct vendor_info *v = &vendors[vendor_count++];
        strcpy(v->name, name);
        strcpy(v->item, item);
        v->inventory = atoi(stock);
        v->price = atoi(price);
    }
    for (int j = 0; j < vendor_count; j++)
        for (int l = j + 1; l < vendor_count; l++)
            if (strcmp(vendors[j].item, vendors[l].item) == 0 ||
                strcmp(vendors[j].name, vendors[l].name) == 0)
                vendors[j].duplicate = vendors[l].duplicate = 1;
}

static int check_vendors(void)
{
    for (int i = 0; i < vendor_count; i++)
        if (vendors[i].inventory != 0 && !vendors[i].duplicate)
            return 1;
    return 0;
}

static int search(const char *query)
{
    for (int i = 0; i < vendor_count; i++)
        if (strcmp(vendors[i].item, query) == 0)
            return i;
    return -1;
}

static void sell(struct vendor_info *v)
{
    char answer[11];
    ask("How many do you want to buy? ", answer, 10);
    int quantity = atoi(answer);
    if (quantity < 1) {
        printf("\033[31m%s\033[m\n",
               "You must enter a positive whole number for the number of items");
    } else if (quantity > v->inventory) {
        printf("\033[31m%s -- %s %s\033[m\n", "Sorry", v->name,
               "does not have enough items available");
    } else {
        v->inventory -= quantity;
        v->income += quantity * v->price;
        printf("You owe %s a total of %d baht.\n", v->name, quantity * v->price);
    }
}

static int buying_turn(void)
{
    char request[101];
    int length = ask("What do you want to buy? (DONE to end) ", request, 100);
    if (length < 0 || strcmp(request, "DONE") == 0 || strcmp(request, "done") == 0)
        return 0;
    if (length == 0) {
        printf("Please enter an item name\n");
        return 1;
    }
    strnlower(request, length);
    int i = search(request);
    if (i < 0)
        printf("\033[31m%s %s\033[m\n", "No vendor in this market sells", request);
    else if (vendors[i].duplicate)
        printf("\033[31m%s\033[m\n", "This item has duplicate records, please choose another item");
    else
        sell(&vendors[i]);
    return 1;
}

int main(void)
{
    char file_name[4097];
    char left[2048], right[64];  /* the compiler cannot tell that a name is at most 19 bytes */
    ask("Enter name of input file: ", file_name, 4096);
    FILE *file = fopen(file_name, "r");
    if (file == NULL) {
        printf("%s cannot be opened.\n", file_name);
        return 1;
    }
    load_vendors(file);
    printf("\n>>> Read %d vendors from file %s\n", vendor_count, file_name);
    for (int i = 0; i < vendor_count; i++) {
        struct vendor_info *v = &vendors[i];
        if (v->duplicate) {
            printf("\033[31m%s\033[m\n", "Duplicate record detected!");
            continue;
        }
        snprintf(left, sizeof left, "%s sells %s for %d each", v->name, v->item, v->price);
        snprintf(right, sizeof right, "Inventory %d items", v->inventory);
        printf("%-50s %s\n", left, right);
    }
    printf("\n");
    while (check_vendors() && buying_turn()) {
    }
    printf("\n>>> End of day details\n");
    for (int i = 0; i < vendor_count; i++) {
        struct vendor_info *v = &vendors[i];
        if (v->duplicate)
            continue;
        snprintf(left, sizeof left, "%s made %d baht today", v->name, v->income);
        snprintf(right, sizeof right, "Remaining inventory %d items", v->inventory);
        printf("%-50s %s\n", left, right);
    }
    fclose(file);
    return fclose(stdout) == 0 ? 0 : 1;
}
