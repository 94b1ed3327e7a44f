typedef enum {
  ID_A, ID_B = 3, /* c */ ID_C // d
  ID_D/*x*/
} X;
